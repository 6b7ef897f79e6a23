/*
 * Tests the photo grid of the camera view controller: tile layout and content height, relayout
 * when the grid's width changes, empty and failing libraries, tile order and thumbnails, library
 * changes, touch areas, which tiles hold pictures while scrolling, camera shots, preview copies
 * and leaving on return to the foreground. Each test builds a CameraEnvironment for a phone or
 * iPad driver, puts photos in its library folder before open() shows the grid, and calls settle()
 * after each action so that pending work has run before anything is checked. Tiles stand at (i % 3
 * * side, i / 3 * side), with side = trunc(width / 3).
 */
#include "photos/tests/CameraTestSupport.h"

#include "shell/Notifications.h"
#include "shell/ToolBar.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

namespace morvelt::testing {
namespace {

// Joins the identity of each tile's asset in grid order, with single spaces between them and "-"
// for a tile without an asset, so a test can compare the whole grid in one string, such as
// "red.jpg blue.jpg"; an empty grid gives "".
std::string identities(const CameraVC& camera)
{
    std::string text;
    // The first name goes in without a separator, so there is never a leading space.
    for (const auto& item : camera.items())
        text += (text.empty() ? "" : " ") + (item->asset() ? item->asset()->identity() : std::string("-"));
    return text;
}

// Content height is (tiles / 3 + 1) * side in integer division, one row beyond the full rows: 4
// tiles on 276 points give (1 + 1) * 92 = 184, and 0 tiles give 92. At 320 points the side is
// trunc(106.67) = 106, and tile 4 of 5 sits at column 1, row 1, so at (106, 106).
TEST(CameraGrid, LayoutKeepsThreeSquareTilesARowAndOneRowMore)
{
    CameraEnvironment env(Driver::phone());
    auto camera = env.open();
    // The phone's grid: 320 points less the 44-point tool bar.
    ASSERT_EQ(276, camera->scroll()->bounds().width());
    struct Case {
        double width;
        int tiles;
        Rect lastFrame;
        double contentHeight;
    };
    const Case cases[] = {
        {276, 0, {}, 92},
        {276, 3, {184, 0, 92, 92}, 184},
        {276, 4, {0, 92, 92, 92}, 184},
        {276, 6, {184, 92, 92, 92}, 276},
        {320, 5, {106, 106, 106, 106}, 212},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.tiles);
        // Each case counts its tiles from zero, so the grid is reloaded from the empty library
        // first; otherwise the tiles of earlier cases would shift the expected last frame.
        camera->loadItems();
        env.settle();
        Rect frame = camera->scroll()->frame();
        frame.size.width = c.width;
        // Only the width changes; resizeItems then lays the tiles out for it, including the
        // 320-point case, which is wider than the phone's grid.
        camera->scroll()->setFrame(frame);
        for (int i = 0; i < c.tiles; ++i)
            camera->addItem(nullptr, Image::withBitmap(plainPicture(Color::rgba(1, 0, 0))));
        camera->resizeItems();
        // With no tiles there is no last frame to compare, but the height still counts one row.
        if (c.tiles) {
            EXPECT_EQ(str(c.lastFrame), str(camera->items().back()->frame()));
        }
        EXPECT_EQ(c.contentHeight, camera->scroll()->contentSize().height);
    }
}

// A change of the grid's width lays the tiles out again: on the iPad a move of the split, on both a
// device rotation. The width changes in every case, so stale tiles would keep the old side.
TEST(CameraGrid, SplitMovesAndRotationsLayTheGridOutAgain)
{
    const struct {
        const char* name;
        DriverOptions options;
        // Chooses which pane open() shows the grid in; the phone case has to use the master pane.
        bool master; // the phone has one stack; the iPad's detail pane changes width with both
        std::function<void(CameraEnvironment&)> change;
    } cases[] = {
        {"iPad, the split moved", Driver::pad(Orientation::LandscapeLeft), false,
         [](CameraEnvironment& env) { env.app().splitVC()->setSplitPosition(400); }},
        {"iPad, rotated", Driver::pad(Orientation::LandscapeLeft), false,
         [](CameraEnvironment& env) { env.driver().setOrientation(Orientation::Portrait); }},
        {"iPhone, rotated", Driver::phone(), true,
         [](CameraEnvironment& env) { env.driver().setOrientation(Orientation::LandscapeLeft); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraEnvironment env(c.options);
        // Seven photos fill rows 0 and 1 and put one tile in row 2, so the content height is (7 /
        // 3 + 1) * side = 3 * side.
        for (int i = 0; i < 7; ++i) env.addPhoto("p" + std::to_string(i) + ".jpg", Color::rgba(0.2, 0.4, 0.6), 100 + i);
        auto camera = env.open(c.master);
        ASSERT_EQ(7u, camera->items().size());
        const double before = camera->scroll()->bounds().width();
        c.change(env);
        env.settle();
        const double width = camera->scroll()->bounds().width();
        // If the change left the width as it was, the checks below would pass on the old layout
        // and prove nothing.
        ASSERT_NE(before, width);
        const double side = std::trunc(width / 3);
        for (size_t i = 0; i < camera->items().size(); ++i)
            EXPECT_EQ(str(Rect{double(i % 3) * side, double(i / 3) * side, side, side}),
                      str(camera->items()[i]->frame()))
                << "tile " << i;
        EXPECT_EQ(3 * side, camera->scroll()->contentSize().height);
    }
}

TEST(CameraGrid, EmptyAndFailingLibrariesLeaveAnEmptyGridAndNoOverlay)
{
    // The same checks run against an empty library folder and against one that cannot be read;
    // only the log line should differ.
    for (bool failing : {false, true}) {
        CameraEnvironment env(Driver::pad());
        std::vector<std::string> log;
        // Collects the log lines written while the grid loads, so the failure message can be
        // looked for.
        Log::setSink([&](const std::string& line) { log.push_back(line); });
        if (failing) {
            (void)FileManager::removeItem(env.library);
            writeFile(env.library, "a file where the library folder should be");
        }
        auto camera = env.open();
        // The sink captures log by reference, so it is removed before the vector goes out of scope
        // at the end of the pass.
        Log::setSink(nullptr);
        EXPECT_TRUE(camera->items().empty());
        EXPECT_FALSE(env.hudShowing());
        // An empty grid still keeps one row of height, trunc(width / 3).
        EXPECT_EQ(std::trunc(camera->scroll()->bounds().width() / 3), camera->scroll()->contentSize().height);
        const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.find("load photos fail") != std::string::npos;
        });
        // The failure is logged only when loading really failed; an empty folder is not an error.
        EXPECT_EQ(failing, logged);
    }
}

TEST(CameraGrid, TilesFollowTheLibraryOrderAndShowThumbnails)
{
    CameraEnvironment env(Driver::pad());
    env.addPhoto("red.jpg", Color::rgba(1, 0, 0), 100);
    env.addPhoto("green.jpg", Color::rgba(0, 1, 0), 200);
    env.addPhoto("blue.jpg", Color::rgba(0, 0, 1), 300);
    // A file that is not a photo is skipped, so three tiles and three assets remain.
    writeFile(env.library + "/notes.txt", "not a photo");
    auto camera = env.open();
    EXPECT_EQ("red.jpg green.jpg blue.jpg", identities(*camera));
    ASSERT_EQ(3u, camera->assets().size());
    for (const auto& item : camera->items()) {
        ASSERT_TRUE(item->holdsPicture());
        // Each tile holds a thumbnail 104 pixels wide on the iPad, not the full picture.
        EXPECT_EQ(104, item->image()->bitmap()->width());
    }
    // The middle pixel of the second thumbnail is green, which shows that each picture went to the
    // tile of its own asset.
    EXPECT_GT(camera->items()[1]->image()->bitmap()->pixel(52, 52).g, 0.9);
    EXPECT_FALSE(env.hudShowing());
}

// Delete green, add an older yellow: the blue tile still is blue, green's tile is gone.
TEST(CameraGrid, ALibraryChangeKeepsIdentityNotPosition)
{
    CameraEnvironment env(Driver::pad());
    env.addPhoto("red.jpg", Color::rgba(1, 0, 0), 100);
    env.addPhoto("green.jpg", Color::rgba(0, 1, 0), 200);
    env.addPhoto("blue.jpg", Color::rgba(0, 0, 1), 300);
    auto camera = env.open();
    // Selects green and blue, so the test can follow which selection survives once green is gone.
    camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
    camera->cameraItemCheckBoxDidTouch(*camera->items()[2]);
    ASSERT_EQ(2u, camera->selectedItems().size());

    ASSERT_TRUE(FileManager::removeItem(env.library + "/green.jpg"));
    env.addPhoto("yellow.jpg", Color::rgba(1, 1, 0), 50);
    // The grid stands in the master pane of the launched split view, which has been hidden and shown
    // again at launch: it must have been told that it appeared, or it would observe nothing.
    ASSERT_EQ(1u, NotificationCenter::defaultCenter().observerCount(PhotoLibrary::ChangedNotification));
    // The grid reloads only when this notification arrives, not on the file change itself.
    NotificationCenter::defaultCenter().post(PhotoLibrary::ChangedNotification);
    env.settle();

    // Green's tile goes and the new yellow photo gets no tile: only tiles whose assets remain
    // stay.
    EXPECT_EQ("red.jpg blue.jpg", identities(*camera));
    ASSERT_EQ(1u, camera->selectedItems().size());
    // Green's selection went with its tile; blue keeps its selection even though it moved.
    EXPECT_EQ("blue.jpg", camera->selectedItems()[0]->asset()->identity());
    EXPECT_EQ(3u, camera->assets().size()) << "the refreshed list has the new photo, the grid keeps its tiles";
    // Blue is now tile 1, so it stands at (side, 0).
    EXPECT_EQ(str(Rect{camera->items()[1]->frame().width(), 0, camera->items()[1]->frame().width(),
                       camera->items()[1]->frame().width()}),
              str(camera->items()[1]->frame()))
        << "blue moved up into green's place";

    camera->copySelectedPhotos();
    // any_cast throws if the clipboard's user info is not a vector of assets, which fails the
    // test.
    auto assets = std::any_cast<std::vector<PhotoAssetRef>>(ClipboardManager::sharedManager().userInfo());
    ASSERT_EQ(1u, assets.size());
    auto full = assets[0]->fullResolutionImage();
    ASSERT_TRUE(full);
    // Copying goes by asset, so the full picture of the moved tile is blue, not the photo that
    // used to stand in that place.
    EXPECT_GT(full->pixel(5, 5).b, 0.9) << "the blue tile copies blue";
}

TEST(CameraGrid, TouchAreasSelectAndTheTapBesideTilesClears)
{
    CameraEnvironment env(Driver::phone());
    for (int i = 0; i < 4; ++i) env.addPhoto("p" + std::to_string(i) + ".jpg", Color::rgba(0.2, 0.4, 0.6), 100 + i);
    auto camera = env.open();
    ASSERT_EQ(4u, camera->items().size());
    auto& items = camera->items();
    // Points are given in the tile's own coordinates and converted to window coordinates
    // (nullptr), so the tap goes through the real hit testing.
    auto tapIn = [&](const CameraItem& item, Point p) {
        env.driver().tap(item.convertPointToView(p, nullptr));
        env.settle();
    };
    // (51, 51) is a check-box touch; (52, 10) and (1, 1) are tile touches.
    tapIn(*items[0], {51, 51});
    // Check-box touches add to the selection: two tiles are now selected.
    tapIn(*items[2], {51, 51});
    EXPECT_EQ(2u, camera->selectedItems().size());
    // A touch on the tile itself selects that tile alone and clears every other selection.
    tapIn(*items[1], {52, 10});
    ASSERT_EQ(1u, camera->selectedItems().size());
    EXPECT_EQ(items[1], camera->selectedItems()[0]);
    EXPECT_FALSE(items[0]->selected());
    tapIn(*items[3], {1, 1});
    EXPECT_EQ(items[3], camera->selectedItems()[0]);
    // The strip below the last row clears the selection.
    env.driver().tap(camera->scroll()->convertPointToView({100, items[3]->frame().maxY() + 20}, nullptr));
    env.settle();
    EXPECT_TRUE(camera->selectedItems().empty());
    EXPECT_FALSE(items[3]->selected());

    // 275 points wide: sides of 91 leave a strip of two points right of the third column, which clears too.
    Rect frame = camera->scroll()->frame();
    // trunc(275 / 3) = 91, so the columns end at 91, 182 and 273, and x = 274 falls in the
    // two-point strip.
    frame.size.width = 275;
    camera->scroll()->setFrame(frame);
    camera->resizeItems();
    ASSERT_EQ(273, items[2]->frame().maxX());
    tapIn(*items[2], {51, 51});
    ASSERT_EQ(1u, camera->selectedItems().size());
    env.driver().tap(camera->scroll()->convertPointToView({274, 10}, nullptr));
    env.settle();
    EXPECT_TRUE(camera->selectedItems().empty());
}

TEST(CameraGrid, OnlyTilesNearTheScreenHoldPictures)
{
    CameraEnvironment env(Driver::phone());
    // A small 16 by 12 JPEG keeps the 300 files cheap to write and decode.
    const std::string jpeg = plainPicture(Color::rgba(0.5, 0.5, 0.5), 16, 12)->jpegData(0.9).value();
    for (int i = 0; i < 300; ++i) writeFile(env.library + "/p" + std::to_string(1000 + i) + ".jpg", jpeg);
    auto camera = env.open();
    ASSERT_EQ(300u, camera->items().size());
    auto& scroll = *camera->scroll();
    const double page = scroll.bounds().height();
    // The largest offset: content height less one page.
    const double end = scroll.contentSize().height - page;
    const double side = camera->items()[0]->frame().width();
    // Jumps and small steps both ways: after each, exactly the tiles within one screen of the visible
    // part hold pictures, whatever held them before.
    const struct {
        const char* name;
        double offset;
    } positions[] = {
        {"top", 0},
        {"a third of a tile down", side / 3},
        {"the end", end},
        {"a screen back", end - page},
        {"the middle", end / 2},
        {"a row down", end / 2 + side},
        {"top again", 0},
    };
    for (const auto& position : positions) {
        SCOPED_TRACE(position.name);
        scroll.setContentOffset({0, position.offset});
        env.settle();
        const Rect visible = scroll.bounds();
        // Extends the visible rect one page above and one below, three pages high in all.
        const Rect near{visible.minX(), visible.minY() - page, visible.width(), 3 * page};
        size_t holding = 0;
        for (const auto& item : camera->items()) {
            // Tiles intersecting that rect must hold pictures and all others must have let theirs
            // go, whichever direction the scroll came from.
            EXPECT_EQ(item->frame().intersects(near), item->holdsPicture()) << "tile " << item->tag();
            holding += item->holdsPicture();
        }
        // Three pages span 3 * page / side rows, plus at most two rows cut at the edges, with
        // three tiles a row.
        EXPECT_LE(holding, size_t((3 * page / side + 2) * 3));
    }
}

TEST(CameraGrid, ACameraShotShowsAtOnceAndGetsItsAssetFromTheSave)
{
    CameraEnvironment env(Driver::phone());
    const std::string shots = env.shell.container.home() + "/shots";
    ASSERT_TRUE(FileManager::createFolder(shots));
    writeFile(shots + "/shot.jpg", plainPicture(Color::rgba(0, 0.8, 0))->jpegData(0.9).value());
    // Points the image picker at a folder holding one prepared shot.
    ImagePickerController::setCameraFolderForTesting(shots);
    auto camera = env.open();
    ASSERT_TRUE(camera->toolBar()->btnAdd()->isEnabled());
    // Add presents the image picker over the root view controller.
    camera->clickedBtn(ToolBarBtnTags::Add);
    env.settle();
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(
        env.app().window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(picker);
    picker->pickImageAtIndex(0);
    // The tile appears with its picture as soon as the picker returns, before the library has
    // saved the photo.
    ASSERT_EQ(1u, camera->items().size()) << "shown before the library answers";
    EXPECT_TRUE(camera->items()[0]->holdsPicture());
    EXPECT_FALSE(camera->items()[0]->asset());
    env.settle();
    ASSERT_TRUE(camera->items()[0]->asset());
    // The tile's asset comes from the save, whose name is "photo.jpg", not the shot's file name.
    EXPECT_EQ("photo.jpg", camera->items()[0]->asset()->identity());
    // Picking a photo also un-selects Add and dismisses the picker.
    EXPECT_FALSE(camera->toolBar()->btnAdd()->isSelected());
    EXPECT_FALSE(env.app().window()->rootViewController()->presentedViewController());

    // Cancel closes the camera and un-selects Add too.
    camera->clickedBtn(ToolBarBtnTags::Add);
    env.settle();
    picker = std::dynamic_pointer_cast<ImagePickerController>(
        env.app().window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(picker);
    env.driver().tap(*picker->cancelButton());
    env.settle();
    EXPECT_FALSE(camera->toolBar()->btnAdd()->isSelected());
    EXPECT_FALSE(env.app().window()->rootViewController()->presentedViewController());
    // Cancel adds no tile: only the earlier shot remains.
    EXPECT_EQ(1u, camera->items().size());
}

TEST(CameraGrid, PreviewCopiesFollowTheLastTap)
{
    CameraEnvironment env(Driver::pad());
    env.addPhoto("a.jpg", Color::rgba(1, 0, 0), 100);
    env.addPhoto("b.jpg", Color::rgba(0, 0, 1), 200);
    auto camera = env.open();
    std::vector<std::string> previewed;
    auto token = NotificationCenter::defaultCenter().observe(PREVIEW_FILE_NOTIFICATION, [&](const Notification& n) {
        // Records the path of the file each preview notification carries under FILE_KEY.
        previewed.push_back(*(*n.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY))->path());
    });
    // The detail pane lists: no preview, no file.
    camera->cameraItemDidTouch(*camera->items()[0]);
    env.settle();
    EXPECT_TRUE(previewed.empty());

    // From here on the detail pane previews, so taps post files.
    env.app().setDetailViewMode(DetailViewMode::Preview);
    camera->cameraItemDidTouch(*camera->items()[0]);
    camera->cameraItemDidTouch(*camera->items()[1]);
    env.settle();
    // Two taps before settle post once, for the second tile.
    ASSERT_EQ(1u, previewed.size()) << "a later tap wins";
    auto shown = Bitmap::decodeFile(previewed[0]);
    ASSERT_TRUE(shown);
    // The file shown is b.jpg's blue picture.
    EXPECT_GT(shown->pixel(5, 5).b, 0.9);
    // A check-box touch previews too, and posts a new copy.
    camera->cameraItemCheckBoxDidTouch(*camera->items()[0]);
    env.settle();
    ASSERT_EQ(2u, previewed.size());
    EXPECT_FALSE(FileManager::fileExists(previewed[0])) << "the previous copy goes";
    // clean removes the last copy, which no later post has replaced.
    camera->clean();
    EXPECT_FALSE(FileManager::fileExists(previewed[1]));
}

// A touch, a check and an uncheck each preview their tile when a preview can show; when none can (the
// iPad's detail pane listing or hidden, the iPhone's panel off) they write no file and post nothing.
TEST(CameraGrid, TouchesPreviewOnlyWhereAPreviewCanShow)
{
    const struct {
        const char* name;
        DriverOptions options;
        std::function<void(CameraEnvironment&, CameraVC&)> setUp;
        bool previews;
    } cases[] = {
        {"iPad, the detail pane lists", Driver::pad(), [](CameraEnvironment&, CameraVC&) {}, false},
        {"iPad, previewing but hidden", Driver::pad(),
         [](CameraEnvironment& env, CameraVC&) {
             env.app().setDetailViewMode(DetailViewMode::Preview);
             env.app().splitVC()->setIsDetailHidden(true);
         },
         false},
        {"iPad, previewing", Driver::pad(),
         [](CameraEnvironment& env, CameraVC&) { env.app().setDetailViewMode(DetailViewMode::Preview); }, true},
        {"iPhone, the panel off", Driver::phone(), [](CameraEnvironment&, CameraVC&) {}, false},
        {"iPhone, the panel on", Driver::phone(),
         [](CameraEnvironment&, CameraVC& camera) { camera.enablePreviewOnPhone(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraEnvironment env(c.options);
        env.addPhoto("a.jpg", Color::rgba(1, 0, 0), 100);
        env.addPhoto("b.jpg", Color::rgba(0, 0, 1), 200);
        auto camera = env.open();
        c.setUp(env, *camera);
        // Preview copies are written to the application's cache folder, so its JPEGs are counted.
        const std::string cache = *env.app().cache()->path();
        auto jpegsInCache = [&] {
            auto names = FileManager::contentsOfDirectory(cache);
            // The size check leaves out a name that is just ".jpg"; a missing folder counts as
            // none.
            return names ? std::count_if(names->begin(), names->end(),
                                         [](const std::string& n) { return n.size() > 4 && n.ends_with(".jpg"); })
                         : 0;
        };
        std::vector<std::string> previewed;
        auto token = NotificationCenter::defaultCenter().observe(PREVIEW_FILE_NOTIFICATION, [&](const Notification& n) {
            previewed.push_back(*(*n.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY))->path());
        });
        // A touch, a check and an uncheck: three chances to preview.
        camera->cameraItemDidTouch(*camera->items()[0]);
        env.settle();
        camera->cameraItemCheckBoxDidTouch(*camera->items()[1]);
        env.settle();
        ASSERT_TRUE(camera->items()[1]->selected());
        camera->cameraItemCheckBoxDidTouch(*camera->items()[1]); // unchecked: still previewed
        env.settle();
        ASSERT_FALSE(camera->items()[1]->selected());
        if (!c.previews) {
            EXPECT_TRUE(previewed.empty());
            EXPECT_EQ(0, jpegsInCache());
            continue;
        }
        // One post each for the touch, the check and the uncheck.
        ASSERT_EQ(3u, previewed.size());
        auto shown = Bitmap::decodeFile(previewed.back());
        ASSERT_TRUE(shown);
        EXPECT_GT(shown->pixel(5, 5).b, 0.9) << "the unchecked tile is the one shown";
        // Each post removes the copy before it, so one JPEG is left.
        EXPECT_EQ(1, jpegsInCache()) << "earlier copies go when the next is posted";
    }
}

TEST(CameraGrid, ReturningToTheForegroundLeavesAtOnce)
{
    CameraEnvironment env(Driver::phone());
    auto camera = env.open();
    auto nc = env.app().masterNC();
    ASSERT_EQ(camera, nc->topViewController());
    // Returning to the foreground takes the grid off the master navigation stack right away,
    // without a settle.
    NotificationCenter::defaultCenter().post(Application::WillEnterForegroundNotification);
    EXPECT_NE(camera, nc->topViewController());
}

} // namespace
} // namespace morvelt::testing
