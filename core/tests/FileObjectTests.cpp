/*
 * Checks the file record and its set. Each named constructor fills only the fields it names, and
 * fileWithFile copies a record without its paste name. isEqual and hash look at path and
 * identifier alone. FileSet keeps the first of equal records in insertion order. Records are built
 * through the static constructors and compared through isEqual and hash, and through the set's
 * insert, find, contains and erase.
 */
#include "core/FileObject.h"
#include "core/FileSet.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvelt;

namespace {

// Joins the set's display names with single spaces in iteration order, so one string shows both
// membership and order; an empty set gives an empty string.
std::string fileNames(const FileSet& set)
{
    std::string out;
    for (auto& r : set) out += (out.empty() ? "" : " ") + r->displayName();
    return out;
}

TEST(FileObjectTest, ConstructorsFillOnlyWhatTheyName)
{
    struct Case {
        std::string path;
        std::string displayName;
    };
    // The display name is the last non-empty path component, so "/docs/Photos/" gives "Photos" and
    // "/x//" gives "x"; the root keeps "/" and an empty path gives an empty name.
    for (auto& c : {Case{"/docs/a.txt", "a.txt"}, Case{"/docs/Photos/", "Photos"}, Case{"/", "/"},
                    Case{"a.txt", "a.txt"}, Case{"/x//", "x"}, Case{"", ""}}) {
        auto f = FileObject::fileWithPath(c.path);
        EXPECT_EQ(c.path, f->path()) << c.path;
        EXPECT_EQ(c.displayName, f->displayName()) << c.path;
        EXPECT_FALSE(f->isFolder());
        // The path constructors leave identifier and paste name unset, so both test as false.
        EXPECT_FALSE(f->ID());
        EXPECT_FALSE(f->pasteName());
        // The folder constructor differs only in the flag, for every path in the table, the empty
        // one included.
        EXPECT_TRUE(FileObject::folderWithPath(c.path)->isFolder());
    }
    auto box = FileObject::folderWithID("0", "Box");
    EXPECT_EQ("0", box->ID());
    EXPECT_EQ("Box", box->displayName());
    // The identifier constructors leave the path unset.
    EXPECT_FALSE(box->path());
    EXPECT_TRUE(box->isFolder());
    EXPECT_FALSE(FileObject::fileWithID("17", "a.png")->isFolder());
}

TEST(FileObjectTest, FileWithFileCopiesEverythingButPasteName)
{
    auto a = FileObject::folderWithID("root", "My Drive");
    a->setPath("https://example.org/x");
    a->setPasteName("Copy of My Drive");
    // The copy is a new object carrying identifier, path, display name and folder flag, but not
    // the paste name.
    auto b = FileObject::fileWithFile(*a);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ("root", b->ID());
    EXPECT_EQ("https://example.org/x", b->path());
    EXPECT_EQ("My Drive", b->displayName());
    EXPECT_TRUE(b->isFolder());
    EXPECT_FALSE(b->pasteName());

    auto local = FileObject::fileWithFile(*FileObject::fileWithPath("/a"));
    EXPECT_FALSE(local->ID()); // an absent value stays absent
}

TEST(FileObjectTest, EqualityUsesPathAndIdentifierOnly)
{
    auto withPath = [](const char* path, const char* name, bool folder) {
        auto f = folder ? FileObject::folderWithPath(path) : FileObject::fileWithPath(path);
        f->setDisplayName(name);
        return f;
    };
    struct Case {
        std::shared_ptr<FileObject> a, b;
        bool equal;
        const char* what;
    };
    // Equal pairs may differ in display name and folder flag. Unequal pairs differ in path,
    // compared case-sensitively, or in identifier, or in where "/a" sits: fileWithID stores it as
    // the identifier, not as the path.
    Case cases[] = {
        {withPath("/a", "one", false), withPath("/a", "two", true), true, "same path, other name and flag"},
        {FileObject::folderWithPath("/"), FileObject::folderWithPath("/"), true, "Dropbox root and Yandex root"},
        {FileObject::folderWithID("0", "Box"), FileObject::folderWithID("0", "All Files"), true, "Box roots"},
        {FileObject::fileWithPath("/a"), FileObject::fileWithID("/a", "a"), false, "path vs no path"},
        {FileObject::fileWithPath("/a"), FileObject::fileWithPath("/A"), false, "case matters"},
        {FileObject::fileWithID("1", "x"), FileObject::fileWithID("2", "x"), false, "other identifier"},
        {std::make_shared<FileObject>(), std::make_shared<FileObject>(), true, "both empty"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.equal, c.a->isEqual(*c.b)) << c.what;
        // Checked both ways round because equality must be symmetric; hashes are compared only for
        // equal pairs, since unequal records may share one.
        EXPECT_EQ(c.equal, c.b->isEqual(*c.a)) << c.what;
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash()) << c.what;
        }
    }
    auto withId = FileObject::fileWithPath("/a");
    withId->setID("7");
    // An identifier set on one side only makes two records with the same path unequal.
    EXPECT_FALSE(withId->isEqual(*FileObject::fileWithPath("/a")));
}

TEST(FileSetTest, KeepsInsertionOrderAndIgnoresEqualRecords)
{
    FileSet set;
    auto a = FileObject::fileWithPath("/d/a");
    EXPECT_TRUE(set.insert(FileObject::fileWithPath("/d/c")));
    EXPECT_TRUE(set.insert(a));
    EXPECT_TRUE(set.insert(FileObject::fileWithPath("/d/b")));
    auto again = FileObject::folderWithPath("/d/a");
    again->setDisplayName("other");
    // insert answers false for a record equal to one already held (same path, though its flag and
    // name differ) and for null; neither changes the set.
    EXPECT_FALSE(set.insert(again));
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_EQ("c a b", fileNames(set));
    EXPECT_EQ(a, set.find(*again)); // the first record stays

    // pasteName takes no part in equality or hash: the record is still found.
    a->setPasteName("Copy of a");
    EXPECT_TRUE(set.contains(*FileObject::fileWithPath("/d/a")));
    EXPECT_FALSE(set.insert(FileObject::fileWithPath("/d/a")));

    // erase answers whether a record was removed, so a second erase of the same path is false; a
    // record inserted again goes to the end, not back to its old place.
    EXPECT_TRUE(set.erase(*FileObject::fileWithPath("/d/c")));
    EXPECT_FALSE(set.erase(*FileObject::fileWithPath("/d/c")));
    EXPECT_EQ("a b", fileNames(set));
    EXPECT_TRUE(set.insert(FileObject::fileWithPath("/d/c")));
    EXPECT_EQ("a b c", fileNames(set));
}

} // namespace
