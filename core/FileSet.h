#pragma once

#include "core/FileObject.h"

#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace morvelt {

// A set of records that keeps insertion order and holds at most one of each group of equal records
// (FileObject equality: path and identifier). Records are shared, not copied. As with any hashed
// set, a record must not change its path or identifier while it is in a set; pasteName, displayName
// and isFolder may change freely.
class FileSet {
public:
    using Record = std::shared_ptr<FileObject>;
    using const_iterator = std::vector<Record>::const_iterator;

    FileSet() = default;
    FileSet(std::initializer_list<Record> records);

    // Adds the record unless an equal one is already held (or it is null); answers whether it was added.
    bool insert(Record record);
    // Removes the held record equal to `record`; answers whether there was one.
    bool erase(const FileObject& record);
    bool contains(const FileObject& record) const { return find(record) != nullptr; }
    // The held record equal to `record`, or null.
    Record find(const FileObject& record) const;
    void clear();

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    const std::vector<Record>& records() const { return records_; }

    // The same records (by equality) in the same order.
    bool operator==(const FileSet& other) const;

private:
    std::vector<Record> records_;
    std::unordered_multimap<size_t, Record> index_;
};

} // namespace morvelt
