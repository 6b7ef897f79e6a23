#pragma once

#include <memory>

namespace morvelt {

class FileObject;

// The owner of an archive engine (a file browser).
class MorveltDelegate {
public:
    // Sent on the engine's thread when a zip entry's data failed to read (in practice a missing or
    // wrong password), after what the run extracted was removed and before unZip answers NO.
    virtual void unZipError(const std::shared_ptr<FileObject>& file) { (void)file; }

protected:
    virtual ~MorveltDelegate() = default;
};

} // namespace morvelt
