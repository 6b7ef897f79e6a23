#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace morvelt {

class ImageView;
class Label;

// A row of the file browser's list: a check box that follows the row's selection (the cell's own
// left-hand image), a file-type icon and the name. The icon and the name are placed from the width c of
// the check-box image: the icon at (2c, 5, 34, 34), the name from 2c + 44 to the content's right edge.
class FileCell : public TableViewCell {
public:
    // initWithStyle:reuseIdentifier: always uses the default cell style.
    static std::shared_ptr<FileCell> create(int style, const std::string& reuseIdentifier)
    {
        return make<FileCell>(style, reuseIdentifier);
    }

    std::shared_ptr<ImageView> icon() const { return icon_; }
    void setIcon(std::shared_ptr<ImageView> icon) { icon_ = std::move(icon); }
    std::shared_ptr<Label> fileLabel() const { return fileLabel_; }
    void setFileLabel(std::shared_ptr<Label> label) { fileLabel_ = std::move(label); }

    // Shows the ticked box when selected and the empty one otherwise, then selects the cell.
    using TableViewCell::setSelected;
    void setSelected(bool selected, bool animated) override;

protected:
    friend class View; // View::make constructs it
    FileCell(int style, std::string reuseIdentifier);
    void didInit() override;

private:
    std::shared_ptr<ImageView> icon_;
    std::shared_ptr<Label> fileLabel_;
};

} // namespace morvelt
