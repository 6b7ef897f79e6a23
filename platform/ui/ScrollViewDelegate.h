#pragma once

namespace morvelt {

class ScrollView;

// Optional notices from a scroll view (held weakly).
class ScrollViewDelegate {
public:
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}

protected:
    ~ScrollViewDelegate() = default;
};

} // namespace morvelt
