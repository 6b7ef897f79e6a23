#pragma once

#include "browser/FileVC.h"

#include <memory>
#include <string>

namespace morvelt {

// The browser of a cloud store: open, save to photos and preview work on a local copy of the remote
// file. The store finds or fetches the copy (withLocalCopy) and hands it over; the base operations
// then run on the copy. Main thread only.
class CloudFileVC : public FileVC {
public:
    void open(const std::shared_ptr<FileObject>& file, const Rect& cellRect) override;
    void saveToCameraRoll(const std::shared_ptr<FileObject>& file) override;
    // A folder has no preview.
    void preview(const std::shared_ptr<FileObject>& file) override;

protected:
    // What a local copy is fetched for.
    enum class LocalCopyUse { Open, Save, Preview };

    // Finds or fetches the local copy of `file`, then calls handOver with it.
    virtual void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) = 0;
    // Runs the base operation of `use` on the copy at `localPath`.
    void handOver(LocalCopyUse use, const std::string& localPath);

    // Set when the browser is leaving for want of a connection: it starts no download any more, since a
    // "Downloading" begun in its last second would outlive the screen (the answer dies with its client).
    bool leaving_ = false;

    // The base operations, handed the local copies; tests see through these what was handed over.
    virtual void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect& cellRect)
    {
        FileVC::open(copy, cellRect);
    }
    virtual void saveLocalCopy(const std::shared_ptr<FileObject>& copy) { FileVC::saveToCameraRoll(copy); }
    virtual void previewLocalCopy(const std::shared_ptr<FileObject>& copy) { FileVC::preview(copy); }
    virtual void mailLocalCopies(const FileSet& copies) { FileVC::sendMail(copies); }

private:
    Rect openFileCellRect_; // of the last open, for the copy that arrives later
};

} // namespace morvelt
