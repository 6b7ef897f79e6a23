/*
 * Tests the photo browser's toolbar actions end to end: the copy and paste menu, copy to the
 * clipboard, serving pastes from copied photos, pasting files into the library, dragging tiles
 * out, and mailing photos. Each test builds a fresh CameraEnvironment, fills the library, opens a
 * CameraVC, and drives it either directly or through the driver's touches. It then runs `settle`
 * so that worker decodes, saves and main-queue answers finish before the checks. Destination and
 * CloudSource sit on either side of the clipboard and record what the screen and PhotoPasteJob ask
 * and answer.
 */
#include "photos/PhotoPasteJob.h"
#include "photos/tests/CameraTestSupport.h"

#include "shell/Notifications.h"
#include "shell/PopoverContent.h"
#include "shell/QuickMessage.h"
#include "shell/ToolBar.h"

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileObject.h"

#include "platform/foundation/Path.h"
#include "platform/services/tests/MailAccountFixture.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/ui/TextField.h"
#include "tests/support/smtp/SmtpSink.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvelt::testing {
namespace {

// A destination that records the source's answers.
struct Destination : ClipboardDestinationDelegate {
    // Holds one entry per answer, in arrival order. A cache answer reads "name -> path", or "name
    // -> none" when no copy came. A folder answer reads "YES" or "NO". Tests compare the whole
    // vector, so a duplicate or missing answer fails them.
    std::vector<std::string> answers;
    void fileDidPasteToCache(const std::shared_ptr<FileObject>& file, const std::optional<std::string>& path) override
    {
        // `value_or("none")` turns a failed cache answer into the "-> none" suffix that the
        // bad-picture tests count.
        answers.push_back(file->displayName() + " -> " + path.value_or("none"));
    }
    void fileDidPasteToFolder(bool success) override { answers.push_back(success ? "YES" : "NO"); }
};

// A cloud store as a paste source: answers each record with a cached copy of `picture`, or with none.
struct CloudSource : ClipboardSourceDelegate {
    // The folder where cached copies are written. Each copy is named by its record's display name:
    // with ".../Library/Caches" and "cloud.jpg" it becomes ".../Library/Caches/cloud.jpg".
    std::string folder;
    // When false, every request is answered with no path, which the paste job counts as a failed
    // item.
    bool answersWithCopy = true;
    // Display names of the records this source was asked for, in order. This lets a test check
    // that only images reach the source.
    std::vector<std::string> asked;
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override
    {
        asked.push_back(file->displayName());
        std::optional<std::string> path;
        if (answersWithCopy) {
            path = folder + "/" + file->displayName();
            writeFile(*path, plainPicture(Color::rgba(0.1, 0.7, 0.3))->jpegData(0.9).value());
        }
        // Answers synchronously, inside the request, to whatever destination the clipboard names
        // at that moment. This is the case where a source answers at once, while
        // PhotoPasteJob::start is still walking its records. With no destination set, the answer
        // is dropped.
        if (auto dest = ClipboardManager::sharedManager().destDelegate()) dest->fileDidPasteToCache(file, path);
    }
};

// Builds records by path only; nothing is read here. A test that only inspects the menu can
// therefore pass a folder such as "/x" that does not exist.
FileSet localFiles(const std::string& folder, const std::vector<std::string>& names)
{
    FileSet files;
    for (const auto& name : names) files.insert(FileObject::fileWithPath(folder + "/" + name));
    return files;
}

// Joins "displayName#ID" for each record in the set's order, separated by single spaces. A record
// without an ID shows nothing after '#'. Example: "photo 1.jpg#0 photo 2.jpg#1".
std::string names(const FileSet& files)
{
    std::string text;
    for (const auto& file : files)
        text += (text.empty() ? "" : " ") + file->displayName() + "#" + file->ID().value_or("");
    return text;
}

// Peak signal-to-noise ratio over the r, g and b channels, taken on the 0–1 channel scale that
// Color uses, so the peak is 1. Example: an mse of 0.0001 gives 10 * log10(10000) = 40 dB.
// Identical pictures return 99 instead of dividing by zero. Pixels are read over a's size, so b
// must be at least as large.
double psnr(const Bitmap& a, const Bitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color p = a.pixel(x, y), q = b.pixel(x, y);
            sum += (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(1 / mse);
}

class PhotoActions : public ::testing::Test {
protected:
    // Adds `count` photos named p10.jpg, p11.jpg and so on, with red 0.1 * i and modification time
    // 100 + i, so the library order follows i. Example: for count 3 the photos are p10 (red 0,
    // time 100), p11 (red 0.1, time 101) and p12 (red 0.2, time 102).
    void withPhotos(CameraEnvironment& env, int count)
    {
        for (int i = 0; i < count; ++i)
            env.addPhoto("p" + std::to_string(10 + i) + ".jpg", Color::rgba(0.1 * i, 0.5, 0.5), 100 + i);
    }
    // Reads the quick message label's current text. Tests clear it before an action so a new
    // message can be told apart from an old one.
    std::string quickMessage(CameraEnvironment& env) { return env.app().quickMessage()->label()->text(); }
};

// Both the pad's popover and the phone's action sheet must list Copy only with a selection and
// Paste only with a clipboard. The Copy toolbar button is enabled exactly when the menu would have
// a title.
TEST_F(PhotoActions, TheMenuOffersCopyWithASelectionAndPasteWithAClipboard)
{
    struct Case {
        bool selection, clipboard;
        std::vector<std::string> titles;
        bool copyEnabled;
    };
    const Case cases[] = {
        {false, false, {}, false},
        {true, false, {"Copy"}, true},
        {false, true, {"Paste"}, true},
        {true, true, {"Copy", "Paste"}, true},
    };
    // Every device and case pair gets a fresh environment, so one case's selection or clipboard
    // cannot leak into the next.
    for (bool pad : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(pad ? "pad" : "phone") + (c.selection ? " selection" : "") +
                         (c.clipboard ? " clipboard" : ""));
            CameraEnvironment env(pad ? Driver::pad() : Driver::phone());
            withPhotos(env, 2);
            auto camera = env.open();
            if (c.clipboard)
                ClipboardManager::sharedManager().copyFiles(localFiles("/x", {"a.png"}), FileSourceKind::LocalFolders,
                                                            nullptr);
            if (c.selection) camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
            EXPECT_EQ(c.copyEnabled, camera->toolBar()->button(ToolBarBtnTags::Copy)->isEnabled());
            EXPECT_FALSE(camera->toolBar()->button(ToolBarBtnTags::Share)->isEnabled()) << "no mail on this machine";
            std::vector<std::string> titles;
            if (pad) {
                ASSERT_TRUE(camera->popoverControllerCCP());
                auto& content = *camera->popoverContentCCP();
                for (int i = 0; i < content.btnCount(); ++i)
                    titles.push_back(camera->textForBtnAtIndex(i, content).value_or("?"));
            } else {
                auto sheet = camera->actionSheetCCP();
                // Stops before the last button, which must be Cancel; the two checks after the
                // loop assert this.
                for (int i = 0; i + 1 < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
                EXPECT_EQ("Cancel", sheet->buttonTitleAtIndex(sheet->numberOfButtons() - 1));
                EXPECT_EQ(sheet->numberOfButtons() - 1, sheet->cancelButtonIndex());
            }
            EXPECT_EQ(c.titles, titles);
        }
    }
}

// The Copy button stays selected while the sheet is up. Cancel only clears that selection and
// leaves the clipboard empty.
TEST_F(PhotoActions, CancelInTheSheetOnlyUnselectsTheButton)
{
    CameraEnvironment env(Driver::phone());
    withPhotos(env, 1);
    auto camera = env.open();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    camera->clickedBtn(ToolBarBtnTags::Copy);
    EXPECT_TRUE(camera->toolBar()->button(ToolBarBtnTags::Copy)->isSelected());
    auto sheet = env.driver().find<ActionSheet>();
    ASSERT_TRUE(sheet);
    // `cancelButtonIndex` is signed and is cast to index the buttons vector.
    env.driver().tap(*sheet->buttons()[size_t(sheet->cancelButtonIndex())]);
    env.settle();
    EXPECT_FALSE(camera->toolBar()->button(ToolBarBtnTags::Copy)->isSelected());
    EXPECT_TRUE(ClipboardManager::sharedManager().isFree());
}

// Records are named "photo N.jpg" with IDs 0, 1 and 2 by selection position, not by file name. The
// copied assets keep that same order. One COPY notification is posted, with the screen as its
// sender.
TEST_F(PhotoActions, CopyNamesThePhotosInSelectionOrder)
{
    CameraEnvironment env(Driver::pad());
    withPhotos(env, 10);
    auto camera = env.open();
    int copies = 0;
    auto token = NotificationCenter::defaultCenter().observe(COPY_NOTIFICATION, [&](const Notification& n) {
        EXPECT_EQ(camera.get(), n.sender);
        ++copies;
    });
    // Items 5, 1 and 9 are the files p15, p11 and p19, selected in that order. The expected names
    // and assets below follow this order, not the library's order.
    for (int index : {5, 1, 9}) camera->cameraItemCheckBoxDidTouch(*camera->items()[size_t(index)]);
    camera->copySelectedPhotos();
    auto& clipboard = ClipboardManager::sharedManager();
    EXPECT_EQ("photo 1.jpg#0 photo 2.jpg#1 photo 3.jpg#2", names(clipboard.files()));
    EXPECT_EQ(FileSourceKind::PhotoLibrary, clipboard.source());
    EXPECT_FALSE(clipboard.sourceFolder());
    auto assets = std::any_cast<std::vector<PhotoAssetRef>>(clipboard.userInfo());
    ASSERT_EQ(3u, assets.size());
    EXPECT_EQ("p15.jpg p11.jpg p19.jpg",
              assets[0]->identity() + " " + assets[1]->identity() + " " + assets[2]->identity());
    EXPECT_EQ(1, copies);

    // The answers come from what was copied, whatever the clipboard's userInfo holds later.
    clipboard.setUserInfo(std::string("something else"));
    auto destination = std::make_shared<Destination>();
    clipboard.setDestDelegate(destination);
    // ID "2" is the third selected photo, p19.jpg. Its cached copy sits in a folder named after
    // the asset, under the record's name.
    camera->needPasteToCacheFile(FileObject::fileWithID("2", "photo 3.jpg"));
    env.settle();
    ASSERT_EQ(1u, destination->answers.size());
    EXPECT_NE(std::string::npos, destination->answers[0].find("/p19.jpg/photo 3.jpg")) << destination->answers[0];
}

// The clipboard keeps the browser as its source: a paste made after the screen is gone is served from
// the assets it copied, upright.
TEST_F(PhotoActions, APasteAfterTheScreenIsGoneWritesTheUprightPhoto)
{
    CameraEnvironment env(Driver::phone());
    // The turned JPEG of a 64 x 32 picture must come out 32 wide and 64 high once it is written
    // upright.
    writeFile(env.library + "/turned.jpg", jpegTurnedByExif(*halvesPicture(64, 32)));
    auto camera = env.open();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    camera->copySelectedPhotos();
    env.app().masterNC()->popViewController(false);
    std::weak_ptr<CameraVC> weak = camera;
    // Both the environment and the test drop their references after the pop, so only the clipboard
    // can still keep the screen alive.
    env.camera.reset();
    camera.reset();
    env.settle();

    auto destination = std::make_shared<Destination>();
    auto& clipboard = ClipboardManager::sharedManager();
    clipboard.setDestDelegate(destination);
    const std::string target = env.shell.container.home() + "/Documents/photo 1.jpg";
    // Overwrite is false, but the target in Documents is free, so the write goes ahead and answers
    // YES.
    clipboard.sourceDelegate()->needPasteToFolderFile(*clipboard.files().begin(), target, false);
    env.settle();
    EXPECT_EQ(std::vector<std::string>{"YES"}, destination->answers);
    auto written = Bitmap::decodeFile(target);
    ASSERT_TRUE(written);
    auto expected = Bitmap::decodeData(jpegTurnedByExif(*halvesPicture(64, 32)));
    ASSERT_EQ(32, written->width());
    ASSERT_EQ(64, written->height());
    // The reference is decoded from the same turned bytes, giving the upright picture. 35 dB
    // leaves room for the loss from re-encoding.
    EXPECT_GE(psnr(*expected, *written), 35.0);
    EXPECT_FALSE(weak.expired()) << "the clipboard keeps its source alive";
}

// A taken target is replaced only with overwrite on. A missing asset answers NO and leaves any
// existing target as it was. Example: taken, overwrite off, asset present answers NO and leaves
// "old".
TEST_F(PhotoActions, PasteToAFolderNeverLosesWhatIsThere)
{
    struct Case {
        bool taken, overWrite, assetPresent;
        const char* answer;
        const char* left; // what the target holds afterwards: "photo", "old" or "nothing"
    };
    const Case cases[] = {
        {false, false, true, "YES", "photo"},   {false, true, true, "YES", "photo"},
        {true, false, true, "NO", "old"},       {true, true, true, "YES", "photo"},
        {false, false, false, "NO", "nothing"}, {false, true, false, "NO", "nothing"},
        {true, false, false, "NO", "old"},      {true, true, false, "NO", "old"},
    };
    CameraEnvironment env(Driver::phone());
    withPhotos(env, 1);
    auto camera = env.open();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    camera->copySelectedPhotos();
    auto destination = std::make_shared<Destination>();
    auto& clipboard = ClipboardManager::sharedManager();
    clipboard.setDestDelegate(destination);
    const auto record = *clipboard.files().begin();
    // Renaming the photo to `aside` makes its asset missing for one case. It is renamed back
    // before the checks so the next case finds it again.
    const std::string photo = env.library + "/p10.jpg", aside = env.library + "/.aside";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.taken ? "taken" : "free") + (c.overWrite ? " YES" : " NO") +
                     (c.assetPresent ? "" : " deleted"));
        destination->answers.clear();
        const std::string target = env.shell.container.home() + "/Documents/target.jpg";
        (void)FileManager::removeItem(target);
        if (c.taken) writeFile(target, "old");
        if (!c.assetPresent) {
            ASSERT_TRUE(FileManager::renameItem(photo, aside));
        }
        camera->needPasteToFolderFile(record, target, c.overWrite);
        env.settle();
        if (!c.assetPresent) {
            ASSERT_TRUE(FileManager::renameItem(aside, photo));
        }
        EXPECT_EQ(std::vector<std::string>{c.answer}, destination->answers);
        // "?" marks a target that is neither the old text nor a decodable picture, which no case
        // expects.
        const std::string left = !FileManager::fileExists(target) ? "nothing"
            : *FileManager::readFile(target) == "old"             ? "old"
            : Bitmap::decodeFile(target)                          ? "photo"
                                                                  : "?";
        EXPECT_EQ(c.left, left);
    }
}

// Each round copies a single photo, so both records are "photo 1.jpg" with ID 0. Their cached
// copies must still land on different paths.
TEST_F(PhotoActions, CacheCopiesOfTwoPhotosOfOneNameNeverMeetAndBadIDsFail)
{
    CameraEnvironment env(Driver::phone());
    withPhotos(env, 2);
    auto camera = env.open();
    auto destination = std::make_shared<Destination>();
    std::vector<std::string> paths;
    for (size_t i = 0; i < 2; ++i) {
        camera->deselectAllItems();
        camera->cameraItemCheckBoxDidTouch(*camera->items()[i]);
        camera->copySelectedPhotos();
        ClipboardManager::sharedManager().setDestDelegate(destination);
        // The clipboard holds only the record from this round's copy, so `begin()` is that record.
        camera->needPasteToCacheFile(*ClipboardManager::sharedManager().files().begin());
        env.settle();
    }
    ASSERT_EQ(2u, destination->answers.size());
    // Keeps what follows " -> ", which is four characters long.
    for (auto& answer : destination->answers) paths.push_back(answer.substr(answer.find(" -> ") + 4));
    EXPECT_NE(paths[0], paths[1]);
    for (const auto& path : paths) {
        EXPECT_EQ("photo 1.jpg", Path::lastPathComponent(path));
        EXPECT_TRUE(Bitmap::decodeFile(path));
    }

    destination->answers.clear();
    // The last copy held one photo, with ID 0. None of these IDs names a copied photo, so each
    // cache request answers with no path, and the folder request with ID "7" answers NO.
    for (const char* id : {"1", "-1", "x", "", "99999999999"})
        camera->needPasteToCacheFile(FileObject::fileWithID(id, "photo 1.jpg"));
    camera->needPasteToFolderFile(FileObject::fileWithID("7", "photo 8.jpg"),
                                  env.shell.container.home() + "/Documents/x.jpg", true);
    env.settle();
    EXPECT_EQ((std::vector<std::string>{"photo 1.jpg -> none", "photo 1.jpg -> none", "photo 1.jpg -> none",
                                        "photo 1.jpg -> none", "photo 1.jpg -> none", "NO"}),
              destination->answers);
}

// Non-images are left out with a message, and each image is saved into the library. The PNG is
// stored as b.jpg there. The overlay shows at once and hides after the saves.
TEST_F(PhotoActions, PastingLocalFilesSavesTheImagesOnly)
{
    CameraEnvironment env(Driver::pad());
    auto camera = env.open();
    const std::string docs = env.shell.container.home() + "/Documents";
    writeFile(docs + "/a.jpg", plainPicture(Color::rgba(1, 0, 0))->jpegData(0.9).value());
    writeFile(docs + "/b.png", plainPicture(Color::rgba(0, 0, 1))->pngData().value());
    writeFile(docs + "/c.txt", "text");
    auto& clipboard = ClipboardManager::sharedManager();
    clipboard.copyFiles(localFiles(docs, {"a.jpg", "b.png", "c.txt"}), FileSourceKind::LocalFolders, nullptr);
    camera->pasteFromClipBoard();
    EXPECT_EQ("Only images will be copied", quickMessage(env));
    EXPECT_TRUE(env.hudShowing());
    EXPECT_EQ("Сopying", env.app().progressHUD()->labelText());
    env.settle();
    EXPECT_FALSE(env.hudShowing());
    EXPECT_EQ(3u, clipboard.files().size()) << "the clipboard keeps every record";
    ASSERT_EQ(2u, camera->items().size());
    for (const auto& item : camera->items()) EXPECT_TRUE(item->asset());
    EXPECT_TRUE(FileManager::fileExists(env.library + "/a.jpg"));
    EXPECT_TRUE(FileManager::fileExists(env.library + "/b.jpg"));

    // Only text: the message and nothing else; a later paste starts afresh.
    env.app().quickMessage()->label()->setText("");
    clipboard.copyFiles(localFiles(docs, {"c.txt"}), FileSourceKind::LocalFolders, nullptr);
    camera->pasteFromClipBoard();
    EXPECT_EQ("Only images will be copied", quickMessage(env));
    EXPECT_FALSE(env.hudShowing());
    // Passes when there is either no job or a finished one: with no image on the clipboard, no
    // paste stays open.
    EXPECT_FALSE(camera->pasteJob() && !camera->pasteJob()->isDone());

    // Photos on the clipboard: nothing at all.
    env.app().quickMessage()->label()->setText("");
    // Copying this screen's own photos and pasting them back does nothing: no message and no new
    // tile.
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    camera->copySelectedPhotos();
    camera->pasteFromClipBoard();
    env.settle();
    EXPECT_EQ("", quickMessage(env));
    EXPECT_EQ(2u, camera->items().size());
}

// A file that is no picture, cut inside its header or too large by its header fails its own item; the
// others go through and the overlay still goes after the last item. The same on the source side: a
// copied photo whose file went bad answers no copy, the others answer theirs.
TEST_F(PhotoActions, BadPicturesFailTheirItemOnly)
{
    CameraEnvironment env(Driver::pad());
    withPhotos(env, 2);
    auto camera = env.open();
    ASSERT_EQ(2u, camera->items().size());
    const std::string docs = env.shell.container.home() + "/Documents";
    const std::string jpeg = plainPicture(Color::rgba(1, 0, 0))->jpegData(0.9).value();
    // Each `saved` flag is summed into `saved`, so two of the five files are expected to become
    // photos.
    const struct {
        const char* name;
        std::string bytes;
        bool saved;
    } files[] = {
        {"good.jpg", jpeg, true},
        {"text.jpg", "some text, not a picture", false},
        {"cut.jpg", jpeg.substr(0, 60), false},
        {"huge.png", pngDeclaring(16000), false},
        {"good.png", plainPicture(Color::rgba(0, 0, 1))->pngData().value(), true},
    };
    std::vector<std::string> names;
    size_t saved = 0;
    for (const auto& f : files) {
        writeFile(docs + "/" + f.name, f.bytes);
        names.push_back(f.name);
        saved += f.saved;
    }
    auto& clipboard = ClipboardManager::sharedManager();
    clipboard.copyFiles(localFiles(docs, names), FileSourceKind::LocalFolders, nullptr);
    camera->pasteFromClipBoard();
    auto job = camera->pasteJob();
    ASSERT_TRUE(job);
    env.settle();
    EXPECT_TRUE(job->isDone());
    EXPECT_FALSE(env.hudShowing());
    // The two photos already there plus each file that saved; the library folder's asset list must
    // agree with the tiles.
    ASSERT_EQ(2 + saved, camera->items().size());
    for (const auto& item : camera->items()) EXPECT_TRUE(item->asset());
    EXPECT_EQ(2 + saved, PhotoLibrary::listAssets(env.library)->size());

    // The source side: the first of two copied photos goes bad after the copy.
    camera->deselectAllItems();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    camera->copySelectedPhotos();
    auto destination = std::make_shared<Destination>();
    clipboard.setDestDelegate(destination);
    // The asset's identity is its file name in the library, so this overwrites item 0's photo with
    // bytes that are not a picture.
    const std::string bad = env.library + "/" + camera->items()[0]->asset()->identity();
    writeFile(bad, "no longer a picture");
    std::vector<std::shared_ptr<FileObject>> records(clipboard.files().begin(), clipboard.files().end());
    ASSERT_EQ(2u, records.size());
    // Two cache requests plus one folder request for ID "0", the first selected photo, which is
    // the bad one. That gives three answers: one copy, one with no path, and one NO.
    for (const auto& record : records) camera->needPasteToCacheFile(record);
    const std::string target = docs + "/target.jpg";
    camera->needPasteToFolderFile(
        *std::find_if(records.begin(), records.end(),
                      [](const auto& r) { return r->ID() == std::optional<std::string>("0"); }),
        target, true);
    env.settle();
    ASSERT_EQ(3u, destination->answers.size()); // answers come as workers finish, in any order
    const auto none = std::count_if(destination->answers.begin(), destination->answers.end(),
                                    [](const std::string& a) { return a.ends_with(" -> none"); });
    EXPECT_EQ(1, none) << "only the bad photo has no copy";
    EXPECT_EQ(1, std::count(destination->answers.begin(), destination->answers.end(), "NO"));
    // The failed folder paste creates no target, even with overwrite on.
    EXPECT_FALSE(FileManager::fileExists(target));
}

// Right after the paste, four saves have been dispatched, the job's `maxSavesInFlight`. The other
// two wait in the queue until saves finish. Nothing has finished yet because the workers answer on
// the main queue only during `settle`.
TEST_F(PhotoActions, SixImagesSaveFourAtATime)
{
    CameraEnvironment env(Driver::phone());
    auto camera = env.open();
    const std::string docs = env.shell.container.home() + "/Documents";
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back("i" + std::to_string(i) + ".png");
        writeFile(docs + "/" + files.back(), plainPicture(Color::rgba(0, 0, 0.1 * i))->pngData().value());
    }
    ClipboardManager::sharedManager().copyFiles(localFiles(docs, files), FileSourceKind::LocalFolders, nullptr);
    camera->pasteFromClipBoard();
    auto job = camera->pasteJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(4, job->savesInFlight());
    env.settle();
    EXPECT_TRUE(job->isDone());
    EXPECT_EQ(0, job->savesInFlight());
    EXPECT_EQ(6u, camera->items().size());
    EXPECT_FALSE(env.hudShowing());
}

// Only the image record is asked for. "copy" adds one tile, "none" adds none, and "gone" means
// there is no source, so nothing is asked. In every case the overlay hides after the last item.
TEST_F(PhotoActions, CloudSourcesAnswerWithACopyWithNoneOrAreGone)
{
    for (const char* answer : {"copy", "none", "gone"}) {
        SCOPED_TRACE(answer);
        CameraEnvironment env(Driver::phone());
        auto camera = env.open();
        auto source = std::make_shared<CloudSource>();
        source->folder = env.shell.container.home() + "/Library/Caches";
        source->answersWithCopy = std::string(answer) == "copy";
        auto& clipboard = ClipboardManager::sharedManager();
        FileSet files;
        files.insert(FileObject::fileWithID("id-1", "cloud.jpg"));
        files.insert(FileObject::fileWithID("id-2", "readme.txt"));
        clipboard.copyFiles(files, FileSourceKind::Dropbox, nullptr);
        // For "gone" the clipboard has no source delegate, so the job ends that item at once
        // without asking.
        clipboard.setSourceDelegate(std::string(answer) == "gone" ? nullptr : source);
        camera->pasteFromClipBoard();
        env.settle();
        EXPECT_FALSE(env.hudShowing());
        EXPECT_EQ(std::string(answer) == "gone" ? 0u : 1u, source->asked.size()) << "only the image is asked for";
        EXPECT_EQ(std::string(answer) == "copy" ? 1u : 0u, camera->items().size());
    }
}

// A store browser let go (the clipboard took another source) after it was asked for copies and before
// it answered them: its unanswered items fail, the overlay hides, the user is told and the job goes.
TEST_F(PhotoActions, ASourceDestroyedBeforeItAnsweredEndsThePaste)
{
    // Records what it is asked and answers only when told to.
    struct LateSource : ClipboardSourceDelegate {
        std::vector<std::shared_ptr<FileObject>> asked;
        void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override { asked.push_back(file); }
    };
    // Runs once with neither record answered and once with the first answered before the source is
    // destroyed.
    for (size_t answeredFirst : {0u, 1u}) {
        SCOPED_TRACE(answeredFirst);
        CameraEnvironment env(Driver::phone());
        auto camera = env.open();
        auto source = std::make_shared<LateSource>();
        auto& clipboard = ClipboardManager::sharedManager();
        FileSet files;
        files.insert(FileObject::fileWithID("id-1", "first.jpg"));
        files.insert(FileObject::fileWithID("id-2", "second.jpg"));
        clipboard.copyFiles(files, FileSourceKind::Box, nullptr);
        clipboard.setSourceDelegate(source);
        camera->pasteFromClipBoard();
        // Held weakly so the test does not itself keep the job alive.
        std::weak_ptr<PhotoPasteJob> job = camera->pasteJob();
        env.settle();
        ASSERT_EQ(2u, source->asked.size());
        EXPECT_TRUE(env.hudShowing());
        if (answeredFirst) {
            const std::string copy = env.shell.container.home() + "/Library/Caches/first.jpg";
            writeFile(copy, plainPicture(Color::rgba(0.9, 0.2, 0.2))->jpegData(0.9).value());
            // The clipboard's destination is the job, set when it asked the source. This answers
            // the first record with a real copy.
            clipboard.destDelegate()->fileDidPasteToCache(source->asked[0], copy);
            env.settle();
            EXPECT_TRUE(env.hudShowing());
        }

        // The clipboard drops the source and the test drops the last reference to it. Its
        // destruction then ends the unanswered records as failed.
        clipboard.setSourceDelegate(nullptr);
        std::weak_ptr<LateSource> gone = source;
        source.reset();
        ASSERT_TRUE(gone.expired());
        env.settle();
        EXPECT_FALSE(env.hudShowing());
        EXPECT_EQ("Failed to copy some files", quickMessage(env));
        // The number of tiles equals the number of answered records: 0 or 1.
        EXPECT_EQ(answeredFirst, camera->items().size());
        // After the job releases its own reference, only the clipboard's destination slot keeps
        // it. Clearing that slot frees it.
        ASSERT_FALSE(job.expired()) << "the clipboard still names it as its destination";
        EXPECT_TRUE(job.lock()->isDone());
        clipboard.setDestDelegate(nullptr);
        EXPECT_TRUE(job.expired());
    }
}

// The job holds the screen only weakly, so after the pop the photo is still saved and the overlay
// still hides.
TEST_F(PhotoActions, AScreenPoppedMidPasteStillEndsThePaste)
{
    CameraEnvironment env(Driver::phone());
    auto camera = env.open();
    const std::string docs = env.shell.container.home() + "/Documents";
    writeFile(docs + "/a.jpg", plainPicture(Color::rgba(1, 0, 0))->jpegData(0.9).value());
    ClipboardManager::sharedManager().copyFiles(localFiles(docs, {"a.jpg"}), FileSourceKind::LocalFolders, nullptr);
    camera->pasteFromClipBoard();
    std::weak_ptr<PhotoPasteJob> job = camera->pasteJob();
    env.app().masterNC()->popViewController(false);
    env.camera.reset();
    std::weak_ptr<CameraVC> weak = camera;
    camera.reset();
    EXPECT_TRUE(weak.expired());
    env.settle();
    EXPECT_FALSE(env.hudShowing());
    EXPECT_TRUE(FileManager::fileExists(env.library + "/a.jpg"));
}

// A tile dragged from the detail pane is lifted into the split view at half alpha and follows the
// finger. Released in the master pane, it posts one DRAG notification and puts the photo on the
// clipboard. Either way, it returns to the scroll view at full alpha.
TEST_F(PhotoActions, DraggedTilesBecomeGhostsAndCopyWhenDroppedOutside)
{
    CameraEnvironment env(Driver::pad());
    withPhotos(env, 4);
    auto camera = env.open(false); // the detail pane, right of the divider
    auto split = env.app().splitVC();
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    int drags = 0;
    auto token =
        NotificationCenter::defaultCenter().observe(DRAG_FILES_NOTIFICATION, [&](const Notification&) { ++drags; });
    const auto item = camera->items()[1];
    const Point start = centerOf(*item);
    const Rect before = item->convertRectToView(item->bounds(), nullptr);

    // Two moves of 30 points each, to the left, are enough to lift the tile.
    env.driver().touchDown(start);
    env.driver().touchMove({start.x - 30, start.y});
    env.driver().touchMove({start.x - 60, start.y});
    ASSERT_EQ(1u, camera->itemsToMove().size());
    EXPECT_EQ(split->view(), item->superview()) << "the ghost is in the split view, over both panes";
    EXPECT_EQ(0.5, item->alpha());
    const Rect lifted = item->convertRectToView(item->bounds(), nullptr);
    // The ghost keeps its vertical position within 1 point while moving sideways.
    EXPECT_NEAR(before.minY(), lifted.minY(), 1);
    EXPECT_LT(lifted.minX(), before.minX() - 20) << "the ghost follows the finger";
    // Out of the photo browser's view, into the master pane.
    env.driver().touchMove({20, start.y});
    env.driver().touchUp({20, start.y});
    env.settle();
    EXPECT_EQ(1, drags);
    EXPECT_EQ(FileSourceKind::PhotoLibrary, ClipboardManager::sharedManager().source());
    EXPECT_EQ(camera->scroll(), item->superview());
    EXPECT_EQ(1.0, item->alpha());
    EXPECT_TRUE(camera->itemsToMove().empty());

    // A drop inside puts nothing on the clipboard.
    ClipboardManager::sharedManager().resetForTesting();
    env.driver().touchDown(centerOf(*item));
    env.driver().touchMove({centerOf(*item).x + 30, centerOf(*item).y});
    env.driver().touchUp({centerOf(*item).x + 30, centerOf(*item).y});
    env.settle();
    // Still 1: the drop inside posted no further notification.
    EXPECT_EQ(1, drags);
    EXPECT_TRUE(ClipboardManager::sharedManager().isFree());
    EXPECT_EQ(camera->scroll(), item->superview());
}

// On the iPad the other pane's copy opens this screen's menu with Paste, and its drag pastes here; the
// screen's own notices do neither.
TEST_F(PhotoActions, TheOtherPanesCopyAndDragReachTheGrid)
{
    // Notifications whose sender is the screen are ignored. Any other sender counts as the other
    // pane: its copy opens the menu with Paste, and its drag pastes the clipboard here.
    CameraEnvironment env(Driver::pad());
    auto camera = env.open(false);
    const std::string docs = env.shell.container.home() + "/Documents";
    writeFile(docs + "/a.jpg", plainPicture(Color::rgba(1, 0, 0))->jpegData(0.9).value());
    ClipboardManager::sharedManager().copyFiles(localFiles(docs, {"a.jpg"}), FileSourceKind::LocalFolders, nullptr);

    NotificationCenter::defaultCenter().post(COPY_NOTIFICATION, camera.get());
    EXPECT_FALSE(camera->popoverContentCCP()) << "its own copy opens nothing";
    int otherPane = 0;
    NotificationCenter::defaultCenter().post(COPY_NOTIFICATION, &otherPane);
    ASSERT_TRUE(camera->popoverContentCCP());
    EXPECT_TRUE(camera->toolBar()->button(ToolBarBtnTags::Copy)->isSelected());
    EXPECT_EQ("Paste", camera->textForBtnAtIndex(0, *camera->popoverContentCCP()).value_or(""));

    NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, camera.get());
    env.settle();
    // The screen's own drag notice pasted nothing, so the grid is still empty.
    EXPECT_TRUE(camera->items().empty());
    NotificationCenter::defaultCenter().post(DRAG_FILES_NOTIFICATION, &otherPane);
    env.settle();
    ASSERT_EQ(1u, camera->items().size());
    // The pasted file keeps its name as its identity in the library.
    EXPECT_EQ("a.jpg", camera->items()[0]->asset()->identity());
}

// Each selected photo is attached as photo.jpg of type image/jpeg, in selection order. Sending
// goes through the accepting SMTP sink and then closes the composer.
TEST_F(PhotoActions, MailAttachesEachSelectedPhotoAsPhotoJpg)
{
    SmtpSink sink(SmtpSink::Mode::Accept);
    MailAccountFixture account(sink.url());
    CameraEnvironment env(Driver::phone());
    withPhotos(env, 3);
    auto camera = env.open();
    EXPECT_FALSE(camera->toolBar()->button(ToolBarBtnTags::Share)->isEnabled());
    // Item 2 is selected before item 0, so the first attachment is the third photo, whose red is
    // 0.1 * 2 = 0.2 from `withPhotos`.
    camera->cameraItemCheckBoxDidTouch(*camera->items()[2]);
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    ASSERT_TRUE(camera->toolBar()->button(ToolBarBtnTags::Share)->isEnabled());
    camera->clickedBtn(ToolBarBtnTags::Share);
    // The overlay reads "Loading" while the attachments are prepared.
    EXPECT_EQ("Loading", env.app().progressHUD()->labelText());
    env.settle();
    EXPECT_FALSE(env.hudShowing());
    auto root = env.app().window()->rootViewController();
    auto composer = std::dynamic_pointer_cast<MailComposeViewController>(root->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ("Send file", composer->subjectField()->text());
    ASSERT_EQ(2u, composer->attachments().size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ("photo.jpg", composer->attachments()[i].fileName);
        EXPECT_EQ("image/jpeg", composer->attachments()[i].mimeType);
    }
    auto first = Bitmap::decodeData(composer->attachments()[0].data);
    ASSERT_TRUE(first);
    EXPECT_NEAR(0.2, first->pixel(5, 5).r, 0.05) << "selection order: the third photo first";

    composer->toField()->setText("you@example.org");
    env.driver().tap(*composer->sendButton());
    // Settles up to 200 rounds while the composer is still sending.
    for (int round = 0; round < 200 && composer->isSending(); ++round) env.settle();
    env.settle();
    EXPECT_EQ(1u, sink.messages().size());
    EXPECT_FALSE(root->presentedViewController());
    // The Share button is no longer selected once the composer has closed.
    EXPECT_FALSE(camera->toolBar()->button(ToolBarBtnTags::Share)->isSelected());
}

} // namespace
} // namespace morvelt::testing
