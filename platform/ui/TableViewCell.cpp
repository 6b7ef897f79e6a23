/*
 * Provides a table row view whose didInit builds a fixed stack of subviews: the selected
 * background, the editing control, a content view holding the image and labels, and the delete
 * button on top. The editing, delete and disclosure buttons reach their table through a weak
 * back-reference, so the table handles their taps. The selected and highlighted flags both funnel
 * into updateSelectionLook, which shows the selected background and highlights the labels and
 * image. layoutSubviews places the content between an optional editing indent on the left and the
 * accessory or delete button on the right, then arranges the labels according to the cell style.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace morvelt {

// 320 by 44 is only the initial size; the table sets the real frame in configure.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier) :
    View(Rect{0, 0, 320, 44}),
    style_(style),
    reuseIdentifier_(std::move(reuseIdentifier))
{
}

void TableViewCell::didInit()
{
    View::didInit();
    setBackgroundColor(Color::whiteColor());
    // A plain default view that updateSelectionLook colours; it stays hidden until the cell is
    // selected or highlighted.
    selectedBackgroundView_ = View::create(bounds());
    selectedBackgroundView_->setHidden(true);
    addSubview(selectedBackgroundView_);

    editingControl_ = Button::create(ButtonType::Custom);
    editingControl_->setTitle("\u2212", ControlState::Normal);
    editingControl_->setBackgroundColor(Color::rgba(0.85, 0.1, 0.1));
    editingControl_->setHidden(true);
    addSubview(editingControl_);

    contentView_ = View::create(bounds());
    contentView_->setBackgroundColor(Color::clear());
    addSubview(contentView_);
    imageView_ = ImageView::create();
    contentView_->addSubview(imageView_);
    textLabel_ = Label::create();
    textLabel_->setBackgroundColor(Color::clear());
    textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Subtitle ? 18 : 20));
    contentView_->addSubview(textLabel_);
    // The Default style has no detail label, so detailTextLabel_ stays null; code outside
    // layoutSubviews' per-style branches checks for that.
    if (style_ != TableViewCellStyle::Default) {
        detailTextLabel_ = Label::create();
        detailTextLabel_->setBackgroundColor(Color::clear());
        detailTextLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 14 : 17));
        // The detail text is grey except in Value2, and right-aligned only in Value1.
        detailTextLabel_->setTextColor(style_ == TableViewCellStyle::Value2 ? Color::black() : Color::white(0.5));
        if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
    }
    // Value2 replaces the title font chosen above with a smaller, right-aligned title.
    if (style_ == TableViewCellStyle::Value2) {
        textLabel_->setFont(Font::boldSystemFont(12));
        textLabel_->setTextColor(Color::rgba(0.32, 0.4, 0.57));
        textLabel_->setTextAlignment(TextAlignment::Right);
    }

    deleteConfirmationButton_ = Button::create(ButtonType::Custom);
    deleteConfirmationButton_->setTitle("Delete", ControlState::Normal);
    deleteConfirmationButton_->setBackgroundColor(Color::rgba(0.85, 0.1, 0.1));
    deleteConfirmationButton_->setHidden(true);
    addSubview(deleteConfirmationButton_);
    wire(editingControl_, &TableView::deleteControlTapped);
    wire(deleteConfirmationButton_, &TableView::deleteConfirmed);
    updateSelectionLook();
    setNeedsLayout();
}

void TableViewCell::wire(const std::shared_ptr<Button>& button, void (TableView::*handler)(const TableViewCell&))
{
    // The weak capture matters because the button is the cell's own subview; a strong capture
    // would let the cell's button keep the cell alive.
    std::weak_ptr<TableViewCell> weak = sharedAs<TableViewCell>();
    button->addAction(
        [weak, handler](Control&) {
            auto cell = weak.lock();
            auto table = cell ? cell->table_.lock() : nullptr;
            // Does nothing if the cell or its table has gone; otherwise calls the given TableView
            // member with this cell.
            if (table) ((*table).*handler)(*cell);
        },
        ControlEvent::TouchUpInside);
}

void TableViewCell::prepareForReuse()
{
    // Only transient touch and delete state is reset; selection and editing are reapplied by the
    // table's configure.
    setHighlighted(false, false);
    setShowingDeleteConfirmation(false);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 puts it behind everything; setSelectedBackgroundView then keeps the selected
        // background just above it.
        insertSubview(backgroundView_, 0);
    }
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    // Carries the current shown or hidden state over to the replacement. Passing null restores a
    // plain default view, and customSelectedBackground_ stops updateSelectionLook from recolouring
    // a supplied view.
    const bool hidden = selectedBackgroundView_ ? selectedBackgroundView_->isHidden() : true;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    customSelectedBackground_ = view != nullptr;
    selectedBackgroundView_ = view ? std::move(view) : View::create(bounds());
    selectedBackgroundView_->setFrame(bounds());
    selectedBackgroundView_->setHidden(hidden);
    if (backgroundView_) insertSubviewAbove(selectedBackgroundView_, backgroundView_);
    else insertSubview(selectedBackgroundView_, 0);
    updateSelectionLook();
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    selectionStyle_ = style;
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    accessoryType_ = type;
    // The disclosure button is created once, on first use, and kept; afterwards it is only hidden
    // when the type changes or a custom accessory view takes over.
    if (type == TableViewCellAccessoryType::DetailDisclosureButton && !disclosureButton_) {
        disclosureButton_ = Button::create(ButtonType::DetailDisclosure, {0, 0, 29, 31});
        wire(disclosureButton_, &TableView::accessoryTapped);
        addSubview(disclosureButton_);
    }
    if (disclosureButton_)
        disclosureButton_->setHidden(type != TableViewCellAccessoryType::DetailDisclosureButton || accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    if (disclosureButton_) disclosureButton_->setHidden(true);
    // Reapplying the current type recomputes the disclosure button's visibility against the new
    // view.
    setAccessoryType(accessoryType_);
}

double TableViewCell::accessoryWidth() const
{
    // A custom view uses its own width; among the built-in types, None gives 0, the detail
    // disclosure button 29, and every other type 20.
    if (accessoryView_) return accessoryView_->frame().width();
    switch (accessoryType_) {
    case TableViewCellAccessoryType::None: return 0;
    case TableViewCellAccessoryType::DetailDisclosureButton: return 29;
    default: return 20;
    }
}

Rect TableViewCell::accessoryRect() const
{
    const Rect b = bounds();
    const double w = accessoryWidth();
    // With no accessory, or while the delete button shows, this gives a zero-size rect at the
    // right edge.
    if (w <= 0 || showingDeleteConfirmation_) return {b.maxX(), b.y(), 0, 0};
    const double h = accessoryView_ ? accessoryView_->frame().height() : std::min(b.height(), 31.0);
    // Right-aligned 10 from the edge and vertically centred. A 320x44 cell with a detail
    // disclosure button gives x 281, y 6.5, 29 by 31.
    return {b.maxX() - 10 - w, b.y() + (b.height() - h) / 2, w, h};
}

void TableViewCell::updateSelectionLook()
{
    // The selection look shows when the cell is selected or highlighted, unless its selection
    // style is None.
    const bool shown = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (selectedBackgroundView_) {
        if (!customSelectedBackground_)
            selectedBackgroundView_->setBackgroundColor(selectionStyle_ == TableViewCellSelectionStyle::Gray
                                                            ? Color::white(0.75)
                                                            : Color::rgba(0.02, 0.45, 0.9));
        selectedBackgroundView_->setHidden(!shown);
    }
    textLabel_->setHighlighted(shown);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(shown);
    imageView_->setHighlighted(shown);
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool)
{
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool)
{
    editing_ = editing;
    // Leaving editing also hides any delete confirmation.
    if (!editing) setShowingDeleteConfirmation(false);
    editingControl_->setHidden(!editing || editingStyle_ == TableViewCellEditingStyle::None);
    setNeedsLayout();
}

void TableViewCell::setEditingStyle(TableViewCellEditingStyle style)
{
    editingStyle_ = style;
    // Insert shows a green plus; every other style shows the red control.
    editingControl_->setTitle(style == TableViewCellEditingStyle::Insert ? "+" : "\u2212", ControlState::Normal);
    editingControl_->setBackgroundColor(style == TableViewCellEditingStyle::Insert ? Color::rgba(0.1, 0.6, 0.1)
                                                                                   : Color::rgba(0.85, 0.1, 0.1));
    editingControl_->setHidden(!editing_ || style == TableViewCellEditingStyle::None);
    setNeedsLayout();
}

void TableViewCell::setShowingDeleteConfirmation(bool showing)
{
    showingDeleteConfirmation_ = showing;
    deleteConfirmationButton_->setHidden(!showing);
    setNeedsLayout();
}

void TableViewCell::layoutSubviews()
{
    const Rect b = bounds();
    if (backgroundView_) backgroundView_->setFrame(b);
    selectedBackgroundView_->setFrame(b);

    // Content shifts right only while the editing control is visible.
    const double left = editing_ && editingStyle_ != TableViewCellEditingStyle::None ? editingIndent : 0;
    editingControl_->setFrame({6, (b.height() - 22) / 2, 22, 22});

    double right = 0;
    // Space reserved on the right: the 64-wide delete button plus 20 gives 84; otherwise the
    // accessory width plus 20, so 49 for a disclosure button.
    if (showingDeleteConfirmation_) {
        const double w = 64;
        // In a 44-high cell the button is inset 7 top and bottom, giving a height of 30, and sits
        // 10 from the right edge.
        deleteConfirmationButton_->setFrame({b.maxX() - 10 - w, b.y() + 7, w, std::max(0.0, b.height() - 14)});
        right = w + 20;
    } else if (accessoryWidth() > 0) {
        right = accessoryWidth() + 20;
    }
    const Rect accessory = accessoryRect();
    if (accessoryView_) {
        accessoryView_->setFrame(accessory);
        // A custom accessory hides while the delete button shows; its rect is then zero-size
        // anyway.
        accessoryView_->setHidden(showingDeleteConfirmation_);
    }
    if (disclosureButton_) disclosureButton_->setFrame(accessory);

    // A 320-wide cell that is not editing and has a disclosure button gets a content width of 320
    // - 49 = 271.
    contentView_->setFrame({left, 0, std::max(0.0, b.width() - left - right), b.height()});
    const Rect c = contentView_->bounds();
    double x = 10;
    // An image keeps its width, is clamped to the content height and centred vertically, and the
    // text then starts 10 past its right edge.
    if (auto image = imageView_->image(); image && !image->isEmpty()) {
        Size s = image->size();
        s.height = std::min(s.height, c.height());
        imageView_->setFrame({10, (c.height() - s.height) / 2, s.width, s.height});
        imageView_->setHidden(false);
        x = imageView_->frame().maxX() + 10;
    } else {
        imageView_->setFrame({10, c.height() / 2, 0, 0});
        imageView_->setHidden(true);
    }
    // The text area leaves a 10 margin on the right and never goes negative.
    const double w = std::max(0.0, c.width() - x - 10);
    switch (style_) {
    case TableViewCellStyle::Default: textLabel_->setFrame({x, 0, w, c.height()}); break;
    case TableViewCellStyle::Subtitle:
        // Without a detail text the title is centred, as in the default style.
        if (detailTextLabel_->text().empty()) textLabel_->setFrame({x, 0, w, c.height()});
        else textLabel_->setFrame({x, 2, w, c.height() * 0.55 - 2});
        // Title and detail split the height 55/45; at 44 high, the title starts at y 2 with height
        // 22.2 and the detail starts at 24.2 with height 17.8.
        detailTextLabel_->setFrame({x, c.height() * 0.55, w, c.height() * 0.45 - 2});
        break;
    case TableViewCellStyle::Value1:
        // Value1 gives the title and the detail equal halves of the text width.
        textLabel_->setFrame({x, 0, w / 2, c.height()});
        detailTextLabel_->setFrame({x + w / 2, 0, w / 2, c.height()});
        break;
    case TableViewCellStyle::Value2:
        // Value2 uses a fixed 70-wide title column and starts the detail 80 past x.
        textLabel_->setFrame({x, 0, 70, c.height()});
        detailTextLabel_->setFrame({x + 80, 0, std::max(0.0, w - 80), c.height()});
        break;
    }
}

} // namespace morvelt
