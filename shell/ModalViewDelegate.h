#pragma once

namespace morvelt {

class ModalView;

// The owner of a modal dialog (held weakly). Both operations are optional; the defaults are what the
// dialog does when the owner does not implement one: nothing.
class ModalViewDelegate {
public:
    // A button was tapped; `index` is its tag (its position among the titles, from 0). The dialog stays
    // on screen until the owner hides it.
    virtual void modalViewClickedBtnAtIndex(ModalView& modalView, int index) { (void)modalView, (void)index; }
    // The layer outside the box was tapped and the dialog has hidden itself.
    virtual void didCancelModalView(ModalView& modalView) { (void)modalView; }

protected:
    ~ModalViewDelegate() = default;
};

} // namespace morvelt
