#pragma once

#include "fuzz/FuzzSupport.h"

#include <string_view>

namespace morvelt::fuzz {

// One check per reader of outside bytes: it hands the input to the reader the way the application does
// and answers the invariants the run broke. The fuzz targets abort on a finding; the regression test
// replays saved inputs through the same checks.

// The input as a zip archive: extracted into a folder claimed for the run without a password, and
// into a folder that holds a file and a link leading out of it, with the password "secret".
Findings checkZipArchive(std::string_view input);
// The input as a RAR archive, or as lines of entries packed into one (RarArchiveCheck.cpp), extracted
// the same two ways (RAR extraction takes no password).
Findings checkRarArchive(std::string_view input);
// The input as an archive entry's raw name: decoded, guarded, and a file written at its place.
Findings checkEntryName(std::string_view input);
// The input as an image file of any type: decoded whole, in pieces, reduced, and made a thumbnail.
Findings checkImage(std::string_view input);
// The input as a JSON answer of a cloud service, or a stored sign-in: read by every reader of them.
Findings checkCloudAnswers(std::string_view input);

} // namespace morvelt::fuzz
