#pragma once

#include "shell/BasicVC.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <memory>
#include <vector>

namespace morvelt {

class Button;
class FileObject;
class FileSet;
class Label;
class TableView;

// The iPad detail pane's archive drop zone. Rows dragged out of the local file browser in the master
// pane (DRAG_FILES_NOTIFICATION; the records are read from the clipboard) are collected in a list, no
// two of one name; "Create Archive" and "Create Archive With Password" hand the list to the file
// browser with ZIP_NOTIFICATION, and a single zip or rar file dropped on the empty zone is handed on
// with UNZIP_NOTIFICATION or UNRAR_NOTIFICATION. The zone does no archive work itself; when no browser
// takes a notice it says so with a quick message (and a Create keeps the list). Drops from other stores
// are only cleared from the clipboard, as is every drop.
//
// Two faces: empty (the help picture and "Drop files here") and collecting (the list and the three
// buttons). Main thread only.
class ArchiveVC : public BasicVC, public TableViewDataSource, public TableViewDelegate {
public:
    // init: a label bar and no tool bar.
    static std::shared_ptr<ArchiveVC> create();
    ArchiveVC();
    ~ArchiveVC() override;

    void initTable();
    void initButtons();
    void customizeInterface();
    void filesDidDrag(const Notification& notification);
    void btnCancelClick();
    void btnCreateClick();
    void btnCreateWithPasswordClick();
    // Stops observing and lets go of the list and the views.
    void clean();

    // The collected records, in the order they came.
    const std::vector<std::shared_ptr<FileObject>>& files() const { return files_; }
    std::shared_ptr<TableView> tableView() const { return tableView_; }
    std::shared_ptr<Label> helpLabel() const { return helpLabel_; }
    std::shared_ptr<Button> btnCreate() const { return btnCreate_; }
    std::shared_ptr<Button> btnCreateWithPassword() const { return btnCreateWithPassword_; }
    std::shared_ptr<Button> btnCancel() const { return btnCancel_; }

    // ViewController
    void viewDidLoad() override;
    void viewDidUnload() override;

    // TableViewDataSource
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(files_.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  const IndexPath& indexPath) override;
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                     const IndexPath& indexPath) override;

private:
    void showCollectingFace(bool collecting);
    // Adds the records of a local drop, or hands a single archive dropped on the empty zone on.
    void collect(const FileSet& dropped);
    // Posts ZIP_NOTIFICATION with a copy of the list, then empties the zone; with no taker the list stays.
    void create(bool withPassword);
    // Hands a single dropped archive on; false when it is no file named .zip or .rar.
    bool handOnArchive(const std::shared_ptr<FileObject>& file);
    void showQuickMessage(const char* text);

    std::vector<std::shared_ptr<FileObject>> files_;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<Label> helpLabel_;
    std::shared_ptr<Button> btnCreate_;
    std::shared_ptr<Button> btnCreateWithPassword_;
    std::shared_ptr<Button> btnCancel_;
    NotificationToken dragObserver_;
};

} // namespace morvelt
