/*
 * Checks docs/architecture.md against the source tree and CMakeLists.txt, in both directions. The
 * notes are read as plain text and their backquoted words sorted by regular expression into paths
 * and component names. What the notes name must exist, and what exists under app/ or is declared
 * as a component must be named there, the tools_ components excepted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path SOURCE_DIR = ORVEL_SOURCE_DIR;

// A file that cannot be opened gives an empty string, not an error, so callers that depend on the
// content assert on it.
std::string text(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every `quoted` word of the architecture notes that matches `pattern`.
std::set<std::string> quoted(const std::string& doc, const std::regex& pattern) {
    std::set<std::string> found;
    const std::regex code("`([^`]+)`");
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), code); it != std::sregex_iterator(); ++it) {
        const std::string word = (*it)[1];
        if (std::regex_match(word, pattern)) found.insert(word);
    }
    return found;
}

} // namespace

TEST(ArchitectureNotes, EveryPathTheyNameExistsAndEveryProgramFolderIsNamed) {
    const std::string doc = text(SOURCE_DIR / "docs/architecture.md");
    ASSERT_FALSE(doc.empty());
    const std::set<std::string> paths =
        quoted(doc, std::regex(R"((Orvel|positioning|app|tools|tests|bench|docs)/[\w/.]*)"));
    // An empty set would pass the loop below without checking anything.
    ASSERT_GT(paths.size(), 20u);
    for (const std::string& p : paths) EXPECT_TRUE(fs::exists(SOURCE_DIR / p)) << p;

    for (const auto& entry : fs::recursive_directory_iterator(SOURCE_DIR / "app")) {
        if (!entry.is_directory()) continue;
        // The slash is added because the notes must write a folder as `app/baro/`; without the
        // slash it does not count.
        const std::string folder = fs::relative(entry.path(), SOURCE_DIR).string() + "/";
        EXPECT_EQ(paths.count(folder), 1u) << folder << " is not in docs/architecture.md";
    }
}

TEST(ArchitectureNotes, EveryComponentTheyNameIsOneOfTheBuild) {
    const std::string doc = text(SOURCE_DIR / "docs/architecture.md");
    const std::string cmake = text(SOURCE_DIR / "CMakeLists.txt");
    const std::set<std::string> components = quoted(doc, std::regex(R"(orvel|positioning|app_\w+)"));
    ASSERT_GT(components.size(), 15u);
    // The space after the name keeps a mere prefix of a longer component name from passing.
    for (const std::string& c : components)
        EXPECT_NE(cmake.find("orvel_component(" + c + " "), std::string::npos) << c;

    const std::regex declared(R"(orvel_component\((\w+) )");
    for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), declared); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[1];
        if (name.rfind("tools_", 0) == 0) continue;
        EXPECT_EQ(components.count(name), 1u) << name << " is not in docs/architecture.md";
    }
}
