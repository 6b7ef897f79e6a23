// The desktop entry's Exec line for paths with characters the entry's string and quoting rules treat
// specially, checked by the desktop's own validator and by reading the line back as a launcher does.

#include "app/DesktopEntry.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/tests/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvelt;
using morvelt::testing::ScopedEnv;

namespace {

struct EntryTempDir {
    EntryTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-entry-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~EntryTempDir() { (void)FileManager::removeItem(path); }
    std::string path;
};

// The value of the entry's Exec key, or nullopt.
std::optional<std::string> execValue(const std::string& entry)
{
    const size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return std::nullopt;
    const size_t begin = at + 6;
    return entry.substr(begin, entry.find('\n', begin) - begin);
}

// Reads an Exec value back into its arguments as a launcher does: first the string escapes of the
// value (\s \n \t \r \\), then the quoting of the arguments (inside double quotes a backslash takes the
// next character literally), then "%%" as a literal "%". Field codes stay as they are. nullopt when a
// quote is not closed or an escape is unknown.
std::optional<std::vector<std::string>> execArguments(const std::string& value)
{
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
        case 's': unescaped += ' '; break;
        case 'n': unescaped += '\n'; break;
        case 't': unescaped += '\t'; break;
        case 'r': unescaped += '\r'; break;
        case '\\': unescaped += '\\'; break;
        default: return std::nullopt;
        }
    }
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            if (c == '"') quoted = false;
            else if (c == '\\') {
                if (++i == unescaped.size()) return std::nullopt;
                current += unescaped[i];
            } else current += c;
        } else if (c == ' ') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(current);
    for (auto& argument : arguments) {
        if (argument == "%U") continue;
        std::string literal;
        for (size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
            else if (argument[i] == '%') return std::nullopt;
            literal += argument[i];
        }
        argument = literal;
    }
    return arguments;
}

// desktop-file-validate's errors and warnings on `file`, empty when the entry is valid. Its hints
// (advice on the choice of categories) are left out.
std::string validatorComplaints(const std::string& file)
{
    std::string complaints;
    FILE* pipe = ::popen(("desktop-file-validate '" + file + "' 2>&1").c_str(), "r");
    if (!pipe) return "cannot run desktop-file-validate";
    char line[2048];
    while (std::fgets(line, sizeof line, pipe))
        if (std::string_view(line).find(": hint: ") == std::string_view::npos) complaints += line;
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return "desktop-file-validate did not run: " + complaints;
    if (WEXITSTATUS(status) != 0 && complaints.empty())
        complaints = "exit status " + std::to_string(WEXITSTATUS(status));
    return complaints;
}

TEST(DesktopEntry, ExecNamesAnyPathSoThatTheEntryValidatesAndReadsBack)
{
    EntryTempDir temp;
    ASSERT_FALSE(temp.path.empty());
    Settings noFile("/nonexistent/settings.json");
    ScopedEnv dropbox("MORVELT_SETTING_DROPBOX_APP_KEY", "abc123");
    struct Case {
        std::string executable;
        std::optional<std::string> home;
    };
    const std::vector<Case> cases{
        {"/usr/bin/morvelt", std::nullopt},
        {"/opt/my apps/morvelt", std::nullopt},
        {"/opt/back\\slash/morvelt", std::nullopt},
        {"/opt/two\\\\back\\slashes\\/morvelt", std::nullopt},
        {"/opt/\"quoted\"/mor\"velt", std::nullopt},
        {"/opt/it's/mor`velt`", std::nullopt},
        {"/opt/$HOME/$(id)/morvelt", std::nullopt},
        {"/opt/100%/%U %f/morvelt", std::nullopt},
        {"/opt/tab\there;|&<>*?#~/morvelt", std::nullopt},
        {"/opt/new\nline\r/morvelt", std::nullopt},
        {"/opt/a \\\"$%`b/morvelt", std::nullopt},
        {"/usr/bin/morvelt", "/home/me/a home"},
        {"/opt/my apps/morvelt", "/home/me/\\\"$`%'/box"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable + (c.home ? " --home " + *c.home : ""));
        auto entry = desktopEntry(c.executable, noFile, c.home);
        ASSERT_TRUE(entry) << entry.error().message;
        const std::string file = temp.path + "/case" + std::to_string(index++) + ".desktop";
        ASSERT_TRUE(FileManager::createNewFile(file, *entry));
        EXPECT_EQ("", validatorComplaints(file)) << *entry;

        auto exec = execValue(*entry);
        ASSERT_TRUE(exec) << *entry;
        std::vector<std::string> expected{c.executable};
        if (c.home) expected.insert(expected.end(), {"--home", *c.home});
        expected.push_back("%U");
        auto arguments = execArguments(*exec);
        ASSERT_TRUE(arguments) << "Exec=" << *exec;
        EXPECT_EQ(expected, *arguments) << "Exec=" << *exec;
        EXPECT_NE(std::string::npos, entry->find("x-scheme-handler/db-abc123;"));
    }
}

} // namespace
