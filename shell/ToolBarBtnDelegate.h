#pragma once

namespace morvelt {

// The screen behind a tool bar. Not implemented (the default): a tap does nothing.
class ToolBarBtnDelegate {
public:
    // A button was tapped; `tag` is its ToolBarBtnTag.
    virtual void clickedBtn(int tag) { (void)tag; }

protected:
    ~ToolBarBtnDelegate() = default;
};

} // namespace morvelt
