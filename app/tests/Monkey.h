#pragma once

#include "tests/support/driver/Driver.h"

#include <cstdint>
#include <random>
#include <string>

namespace morvelt::testing {

// A seeded random user of the launched application: each step picks one event from what is on screen
// (a tap on a control or a row, a tap anywhere, a drag within or across panes, pull to refresh, a long
// press, typing into the focused field, a rotation, back, time passing) and sends it through the
// driver. The same seed on the same screens gives the same events. Main thread only.
class Monkey {
public:
    Monkey(Driver& driver, uint64_t seed) : driver_(driver), random_(seed) {}

    // Sends the next event and answers a line that describes it (what was hit and where).
    std::string step();

    // Whether the last event asked for data to go by design: a "Delete..." or "Overwrite" pick.
    bool lastEventDestroys() const { return lastDestroys_; }

private:
    std::string tapSomething(bool rowsOnly);
    std::string drag();
    std::string pullToRefresh();
    std::string type();
    std::string rotate();
    // Marks the event as one that destroys data when a touch at `p` reaches "Delete..." or "Overwrite".
    void noteTouchAt(Point p);
    int below(int n) { return int(random_() % uint64_t(n)); }
    double between(double low, double high);
    Point anyPoint();

    Driver& driver_;
    std::mt19937_64 random_;
    bool lastDestroys_ = false;
};

} // namespace morvelt::testing
