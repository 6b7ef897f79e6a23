#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

namespace morvelt {

// The iPad split-view container: the master and the detail navigation stacks side by side.
//
// FIXME: only what the base screen and the application services read is here so far (the container's
// view as a host, and whether the detail pane is closed); the panes, the divider, its styles and the
// split position are still missing.
class TQRSplitViewController : public ViewController {
public:
    static std::shared_ptr<TQRSplitViewController> create() { return std::make_shared<TQRSplitViewController>(); }

    // YES while the detail pane is closed to a strip at the right edge. The setter stores the flag and
    // nothing more.
    bool isDetailHidden() const { return isDetailHidden_; }
    void setIsDetailHidden(bool hidden) { isDetailHidden_ = hidden; }

private:
    bool isDetailHidden_ = false;
};

} // namespace morvelt
