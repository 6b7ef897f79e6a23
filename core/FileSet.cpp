/*
 * Keeps records in a vector for order and in a multimap keyed by FileObject::hash for lookup. Each
 * insert and erase updates both, and records with the same hash are told apart with isEqual.
 */
#include "core/FileSet.h"

#include <algorithm>

namespace morvelt {

FileSet::FileSet(std::initializer_list<Record> records)
{
    for (auto& r : records) insert(r);
}

FileSet::Record FileSet::find(const FileObject& record) const
{
    auto [first, last] = index_.equal_range(record.hash());
    for (auto it = first; it != last; ++it) {
        if (it->second->isEqual(record)) return it->second;
    }
    return nullptr;
}

bool FileSet::insert(Record record)
{
    // A null record is refused before contains would dereference it; a duplicate leaves the set
    // unchanged.
    if (!record || contains(*record)) return false;
    index_.emplace(record->hash(), record);
    records_.push_back(std::move(record));
    return true;
}

bool FileSet::erase(const FileObject& record)
{
    auto [first, last] = index_.equal_range(record.hash());
    for (auto it = first; it != last; ++it) {
        if (!it->second->isEqual(record)) continue;
        // The pointer is saved before erasing the iterator, which invalidates it. The vector entry
        // is then found by identity.
        FileObject* held = it->second.get();
        index_.erase(it);
        std::erase_if(records_, [&](auto& r) { return r.get() == held; });
        return true;
    }
    return false;
}

void FileSet::clear()
{
    records_.clear();
    index_.clear();
}

bool FileSet::operator==(const FileSet& other) const
{
    return std::equal(records_.begin(), records_.end(), other.records_.begin(), other.records_.end(),
                      [](auto& a, auto& b) { return a->isEqual(*b); });
}

} // namespace morvelt
