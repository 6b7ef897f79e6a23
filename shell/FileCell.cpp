/*
 * Builds the file row's backgrounds, check box, icon and name label once the cell initialises, and
 * swaps the check-box image whenever the selection changes.
 */
#include "shell/FileCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace morvelt {

// The style argument is ignored; every cell uses the default style.
FileCell::FileCell(int, std::string reuseIdentifier) :
    TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
{
}

void FileCell::didInit()
{
    TableViewCell::didInit();
    setBackgroundView(ImageView::create(Image::named("cellBg.png")));
    setSelectedBackgroundView(ImageView::create(Image::named("selectedCellBg.png")));

    auto checkbox = Image::named("checkboxUNcheked.png");
    imageView()->setImage(checkbox);
    // Example: a 20-wide check box puts the icon at x 40 and the name label at x 84.
    const double c = checkbox->size().width;

    auto content = contentView();
    icon_ = ImageView::create({2 * c, 5, 34, 34});
    content->addSubview(icon_);

    const double labelX = 2 * c + 44;
    fileLabel_ = Label::create({labelX, 5, content->bounds().width() - labelX, 34});
    fileLabel_->setBackgroundColor(Color::clear());
    fileLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    content->addSubview(fileLabel_);
}

void FileCell::setSelected(bool selected, bool animated)
{
    // The box image changes before the base selection runs, and the same happens on deselection.
    imageView()->setImage(selected ? Image::named("checkboxCheked.png") : Image::named("checkboxUNcheked.png"));
    TableViewCell::setSelected(selected, animated);
}

} // namespace morvelt
