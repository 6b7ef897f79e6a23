#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace morvelt::testing {

// A message parsed by Python's email package (Debian's own python3): its headers (name -> decoded
// value, every name in order under "names") and its leaf parts (content type, file name, bytes as
// Latin-1 text so that each byte is one character). An independent reader for what we write.
inline nlohmann::json parseMail(const std::string& raw, const std::string& scratchFolder)
{
    const std::string messagePath = scratchFolder + "/message.eml", scriptPath = scratchFolder + "/parse.py";
    std::ofstream(messagePath, std::ios::binary) << raw;
    std::ofstream(scriptPath) << R"(import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
out = {'names': list(m.keys()), 'headers': {k: str(v) for k, v in m.items()}, 'parts': [],
       'defects': [str(d) for d in m.defects]}
for part in m.walk():
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True) or b''
    out['parts'].append({'type': part.get_content_type(), 'filename': part.get_filename(),
                         'data': data.decode('latin-1'), 'names': list(part.keys())})
    out['defects'] += [str(d) for d in part.defects]
print(json.dumps(out))
)";
    std::string output;
    FILE* pipe = popen(("/usr/bin/python3 '" + scriptPath + "' '" + messagePath + "'").c_str(), "r");
    if (!pipe) return {};
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return nlohmann::json::parse(output, nullptr, false);
}

// Latin-1 text back to bytes.
inline std::string latin1Bytes(const std::string& utf8)
{
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) bytes += char(c);
        else bytes += char(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
    }
    return bytes;
}

} // namespace morvelt::testing
