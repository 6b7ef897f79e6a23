#pragma once

#include <memory>
#include <vector>

namespace morvelt {

class Touch;
using TouchSet = std::vector<std::shared_ptr<Touch>>;

// One touch event as delivered to responders: every touch currently down in the window and the time
// on the run loop's clock.
struct Event {
    TouchSet allTouches;
    double timestamp = 0;
};

} // namespace morvelt
