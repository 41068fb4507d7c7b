/*
 * Turns the TOML text of an experiment into an Experiment and expands that into the list of runs
 * with their command line options. Parsing checks the keys of each table, resolves paths against
 * the experiment file's folder and reads the site and method files named there, so mistakes
 * surface with their position before a run is made. Walk and method labels are kept unique during
 * parsing because run folder names are built from them. Counting works on the sizes alone, so a
 * caller can test the total with checkCount before runs() builds the whole list in memory. Nothing
 * is kept between calls.
 */
#include "app/experiment/ExperimentFile.h"

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/fs/TomlText.h"
#include "Orvel/string/String.h"
#include "app/cli/Options.h"
#include "app/method/MethodFile.h"
#include "app/method/MethodKeys.h"
#include "app/site/SiteFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace {

std::string place(const std::string& path, const toml::source_region& r) {
    return Orvel::TomlText::place(path, r);
}

// What the read functions below share: the path for messages and the folder that relative paths
// start from. It holds no parsed data, so the toml::table has to be kept alive by the caller.
struct Reader {
    std::string path;
    // Absolute, which makes each path joined to it absolute too.
    std::filesystem::path dir;

    // Returns the error instead of throwing it, so that the throw stands at the check itself.
    ExperimentError error(const toml::node& n, const std::string& what) const {
        return ExperimentError(place(path, n.source()) + ": " + what);
    }

    // Checks one level of `t` only; a grid's keys are checked in readGrid. Without this a misspelt
    // optional key would go unnoticed: "seed = 5" for "seeds = 5" would run the single default
    // seed 0.
    void onlyKeys(const toml::table& t, const std::string& where,
                  const std::vector<std::string>& keys) const {
        for (auto&& [k, v] : t) {
            bool known = false;
            for (const std::string& key : keys) known = known || k.str() == key;
            if (known) continue;
            std::string list;
            for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
            throw ExperimentError(place(path, k.source()) + ": unknown key '" + std::string(k.str()) +
                                  "' in " + where + "; expected " + list);
        }
    }

    // Labels, paths, sequences and the truth pass through here, which makes them non-empty and
    // free of control characters. Grid values don't: they go through MethodFile::parseSetting.
    std::string text(const toml::node& n, const std::string& key, const std::string& what) const {
        const auto* s = n.as_string();
        if (s == nullptr || s->get().empty())
            throw error(n, key + ": expected " + what + " as a text, got " + MethodFile::describe(n));
        if (const size_t at = Orvel::String::findControl(s->get()); at != std::string::npos) {
            // The cast prints the code as 0 to 255 even where char is signed. The position counts
            // bytes from 1, while `at` counts from 0.
            throw error(n, key + ": expected " + what + " without control characters, got one (code " +
                               std::to_string(static_cast<unsigned char>(s->get()[at])) + ") at character " +
                               std::to_string(at + 1));
        }
        return s->get();
    }

    // An absolute text replaces `dir` in the join, so both kinds of path work. Normalizing is
    // purely textual: in /exp, "../maps/a.toml" becomes /maps/a.toml without a look at the disk,
    // so the path need not exist yet.
    std::string relative(const toml::node& n, const std::string& key, const std::string& what) const {
        return (dir / text(n, key, what)).lexically_normal().string();
    }

    // With the error_code overload a path that cannot be examined, e.g. in an unreadable folder,
    // ends as an ExperimentError with its place and reason. A path that is simply missing leaves
    // `ec` clear and the message without a reason.
    std::string existing(const toml::node& n, const std::string& key, const std::string& what) const {
        const std::string p = relative(n, key, what);
        std::error_code ec;
        if (!std::filesystem::exists(p, ec))
            throw error(n,
                        key + ": " + what + " '" + p + "' does not exist" + (ec ? ": " + ec.message() : ""));
        return p;
    }

    // The returned pointers point into `doc` and are valid only as long as it lives. The result
    // has at least one table, since a missing key, another type and an empty array all throw.
    std::vector<const toml::table*> tables(const toml::table& doc, const std::string& key) const {
        const toml::node* n = doc.get(key);
        const auto* a = n != nullptr ? n->as_array() : nullptr;
        if (a == nullptr || a->empty()) {
            // A missing key has no position of its own, so the message then points at the start of
            // the file.
            throw ExperimentError(n != nullptr ? place(path, n->source()) + ": " + key +
                                                     ": expected at least one [[" + key + "]] table"
                                               : path + ":1:1: expected at least one [[" + key + "]] table");
        }
        std::vector<const toml::table*> res;
        for (const toml::node& e : *a) {
            const auto* t = e.as_table();
            if (t == nullptr)
                throw error(e, key + ": expected [[" + key + "]] tables, got " + MethodFile::describe(e));
            res.push_back(t);
        }
        return res;
    }
};

// `n` *= `factor`; false when the product exceeds 64 bits.
bool multiply(uint64_t& n, const uint64_t factor) {
    // Dividing first avoids the overflow being tested for. With a maximum of 255 and a factor of
    // 10, 255 / 10 is 25: 25 passes (250) and 26 is refused (260). A refused `n` is left
    // unchanged; the test for 0 guards the division.
    if (factor != 0 && n > std::numeric_limits<uint64_t>::max() / factor) return false;
    n *= factor;
    return true;
}

// The grid points of all methods of `x`; nothing when they exceed 64 bits.
std::optional<uint64_t> pointCount(const Experiment& x) {
    uint64_t points = 0;
    for (const ExperimentMethod& m : x.methods) {
        // A method without a grid still makes one point, as the empty point in gridPoints does.
        uint64_t p = 1;
        for (const auto& [key, values] : m.grid)
            if (!multiply(p, values.size())) return std::nullopt;
        // Compares against the room left, because the unsigned sum itself would wrap around
        // silently.
        if (points > std::numeric_limits<uint64_t>::max() - p) return std::nullopt;
        points += p;
    }
    return points;
}

std::string describe(const ExperimentRun& run) {
    return "(walk '" + run.walk + "', method '" + run.method + "', seed " + std::to_string(run.seed) + ")";
}

// The site file `site`, or the program's default site when it is empty, as
// the runs read it; a site that cannot be read is an error at `at`.
Site readSite(const Reader& r, const toml::node& at, const std::string& site) {
    const std::string file = site.empty() ? Options::DEFAULT_SITE : site;
    try {
        return SiteFile::read(file);
    } catch (const std::exception& e) {
        // The message for the default site says that no site was given, since the user would not
        // find that path in the experiment file.
        throw r.error(at, (site.empty() ? "names: the program's default site '" + file +
                                              "' (no site = \"...\" is given) cannot be read: "
                                        : "site: ") +
                              e.what());
    }
}

// Compares with the walks of earlier [[walks]] tables as well, because `x` gathers them all. Two
// walks with one label would give the same run folder names for the same method, settings and
// seed.
void addWalk(const Reader& r, const toml::node& at, ExperimentWalk w, Experiment& x) {
    for (const ExperimentWalk& other : x.walks) {
        if (other.label == w.label)
            throw r.error(at, "the walk '" + w.label + "' is given twice; give one a name = \"...\"");
    }
    x.walks.push_back(std::move(w));
}

// Adds one walk for each entry of `names`, or exactly one for a `data` folder.
void readWalks(const Reader& r, const toml::table& t, Experiment& x) {
    r.onlyKeys(t, "[[walks]]", {"site", "names", "name", "data", "sequence"});
    std::string site;
    if (const toml::node* s = t.get("site")) site = r.existing(*s, "site", "the site file");
    const toml::node* names = t.get("names");
    const toml::node* data = t.get("data");
    // True when both keys are given and when neither is; exactly one of them must be there.
    if ((names == nullptr) == (data == nullptr))
        throw ExperimentError(place(r.path, t.source()) +
                              ": [[walks]]: expected either the site's walks (names = [\"path1\", ...]) or a "
                              "recording folder (data = \"FOLDER\", sequence = \"IDS\")");
    if (names != nullptr) {
        // Both keys belong to the other form and would have no effect here, so they are refused
        // rather than ignored.
        for (const char* key : {"name", "sequence"}) {
            if (const toml::node* n = t.get(key))
                throw r.error(*n, std::string(key) + ": names the walks of a recording folder (data = ...), "
                                                     "not of the site's walks");
        }
        const auto* list = names->as_array();
        if (list == nullptr || list->empty())
            throw r.error(*names, "names: expected a list of the site's walk names, got " +
                                      MethodFile::describe(*names));
        for (const toml::node& n : *list) {
            ExperimentWalk w;
            w.site = site;
            w.dataset = r.text(n, "names", "a walk name");
            w.label = w.dataset;
            addWalk(r, n, std::move(w), x);
        }
        // A name the site lacks would fail every one of its runs.
        const Site known = readSite(r, t.contains("site") ? *t.get("site") : *names, site);
        // The site is read once for the whole list, and only after the loop above has accepted
        // every entry.
        for (const toml::node& n : *list) {
            // as_string() cannot be null here: Reader::text has already thrown for an entry that
            // is not a text.
            const std::string name = n.as_string()->get();
            if (known.findWalk(name) == nullptr)
                throw r.error(n, "names: the site '" + (site.empty() ? Options::DEFAULT_SITE : site) +
                                     "' has no walk '" + name + "'; expected one of " +
                                     Options::walkNames(known));
        }
        return;
    }
    ExperimentWalk w;
    w.site = site;
    w.data = r.existing(*data, "data", "the recording folder");
    const toml::node* sequence = t.get("sequence");
    if (sequence == nullptr)
        throw r.error(*data, "data: a recording folder needs its waypoint sequence: sequence = \"29,29,28\"");
    w.sequence = r.text(*sequence, "sequence", "the waypoint ids or a sequence name");
    // The folder's last part is the default label: /rec/walk1 gives "walk1". Folders that end
    // alike, such as /a/walk1 and /b/walk1, need a name = "..." to pass addWalk.
    w.label = std::filesystem::path(w.data).filename().string();
    if (const toml::node* n = t.get("name")) w.label = r.text(*n, "name", "the walk's name");
    addWalk(r, *data, std::move(w), x);
}

// The grid's keys, dotted (filter.particles = [...]) or quoted ("filter.particles" = [...]).
void readGrid(const Reader& r, const toml::table& t, const std::string& prefix, ExperimentMethod& m) {
    // TOML turns filter.particles = [500, 1000] into a table "filter" holding "particles". The
    // call for that table gets the prefix "filter." and so arrives at the same key as the quoted
    // form, which comes in one piece.
    for (auto&& [k, v] : t) {
        const std::string key = prefix + std::string(k.str());
        // A table is entered only while its dotted name is no method key itself; under a known key
        // it is taken as the value.
        if (const auto* sub = v.as_table(); sub != nullptr && MethodKeys::find(key) == nullptr) {
            readGrid(r, *sub, key + ".", m);
            continue;
        }
        // runs() adds its own filter.seed setting to every run, so one from the grid would compete
        // with it.
        if (key == "filter.seed")
            throw ExperimentError(
                place(r.path, k.source()) +
                ": grid: filter.seed comes from the experiment's seeds = ..., not from a grid");
        if (MethodKeys::find(key) == nullptr) {
            throw ExperimentError(place(r.path, k.source()) + ": grid: unknown key '" + key +
                                  "'; did you mean '" + MethodKeys::closest(key).name +
                                  "'? (docs/methods.md lists every key)");
        }
        std::vector<const toml::node*> values;
        // A single value counts as a list of one, which fixes the key for all runs of the method.
        // The pointers point into `t`, which outlives this loop.
        if (const auto* a = v.as_array()) {
            for (const toml::node& e : *a) values.push_back(&e);
        } else {
            values.push_back(&v);
        }
        if (values.empty()) throw r.error(v, "grid: " + key + ": expected at least one value");
        // TOML itself refuses a key repeated in the same form, but filter.particles and
        // "filter.particles" are two different keys to it and meet only here.
        for (const auto& [other, otherValues] : m.grid) {
            if (other == key)
                throw ExperimentError(place(r.path, k.source()) + ": grid: the key '" + key +
                                      "' is given twice; expected every key once");
        }
        std::vector<std::string> texts;
        for (const toml::node* e : values) {
            // The value is written out and read back as a setting would be, so a bad one is found
            // now, with its place. Values are then compared in one spelling: 1_000 and 1000 are
            // the same number and count as given twice.
            std::ostringstream s;
            e->visit([&](auto&& value) { s << value; });
            std::string text;
            try {
                text = MethodKey::toml(MethodFile::parseSetting(key + "=" + s.str()).value);
            } catch (const MethodError& err) {
                throw r.error(*e, "grid: " + std::string(err.what()));
            }
            // A repeated value would make the same grid point twice, and both runs would claim the
            // same folder.
            if (std::find(texts.begin(), texts.end(), text) != texts.end())
                throw r.error(*e, "grid: " + key + ": the value " + text +
                                      " is given twice; expected every value once");
            texts.push_back(text);
        }
        m.grid.emplace_back(key, std::move(texts));
    }
}

// The label comes from the `name` key, else from the method file, else it is "defined". `x` holds
// the methods read so far and is used only to refuse a label already taken.
ExperimentMethod readMethod(const Reader& r, const toml::table& t, const Experiment& x) {
    r.onlyKeys(t, "[[methods]]", {"file", "name", "grid"});
    ExperimentMethod m;
    m.label = "defined";
    // Follows the node that last set the label, so that the message about a repeated label points
    // there.
    const toml::node* at = &t;
    if (const toml::node* f = t.get("file")) {
        m.file = r.existing(*f, "file", "the method file");
        try {
            // Reading the file here gives the label and also reports a malformed method file
            // before any run starts.
            m.label = MethodFile::read(m.file).method.name;
        } catch (const MethodError& e) {
            throw r.error(*f, std::string("file: ") + e.what());
        }
        at = f;
    }
    if (const toml::node* n = t.get("name")) {
        m.label = r.text(*n, "name", "the method's name in the report");
        at = n;
    }
    if (const toml::node* g = t.get("grid")) {
        const auto* grid = g->as_table();
        if (grid == nullptr)
            throw r.error(*g, "grid: expected a table of method keys, each with a list of values, got " +
                                  MethodFile::describe(*g));
        readGrid(r, *grid, "", m);
    }
    for (const ExperimentMethod& other : x.methods) {
        if (other.label == m.label)
            throw r.error(*at, "the method '" + m.label + "' is given twice; give one a name = \"...\"");
    }
    return m;
}

} // namespace

Experiment ExperimentFile::read(const std::string& path) {
    return parse(Orvel::readWholeFile<ExperimentError>(path, "experiment file", "a TOML file"), path);
}

Experiment ExperimentFile::parse(const std::string_view text, const std::string& path) {
    // Has to live until the end of the function: tables() hands out pointers into it.
    const toml::table doc = Orvel::TomlText::parse<ExperimentError>(text, path);
    // Made absolute now, so that a later change of the working directory does not alter the paths.
    const std::filesystem::path dir = std::filesystem::absolute(path).parent_path();
    const Reader r{path, dir};
    r.onlyKeys(doc, "the experiment file", {"output", "seeds", "truth", "walks", "methods"});

    Experiment x;
    x.file = path;
    const toml::node* output = doc.get("output");
    if (output == nullptr)
        throw ExperimentError(path + ":1:1: expected the output folder: output = \"FOLDER\"");
    // Uses relative() and not existing(), as the output folder may still have to be made.
    x.output = r.relative(*output, "output", "the output folder");
    // "." is the file's folder, named without a trailing '/' in every path below it.
    if (x.output.size() > 1 && x.output.back() == '/') x.output.pop_back();
    x.outputPlace = place(path, output->source());

    const toml::node* seeds = doc.get("seeds");
    // Without the key there is one run per walk and grid point, with seed 0.
    if (seeds == nullptr) {
        x.seeds = {0};
    } else if (const auto* count = seeds->as_integer()) {
        // Checked before the loop below, which makes one entry per seed. A count of 3 gives the
        // seeds 0, 1 and 2.
        if (count->get() < 1 || count->get() > MAX_SEEDS)
            throw r.error(*seeds, "seeds: expected a count from 1 to " + std::to_string(MAX_SEEDS) +
                                      " or a list of seeds");
        for (int64_t s = 0; s < count->get(); ++s) x.seeds.push_back(s);
    } else if (const auto* list = seeds->as_array()) {
        if (list->empty()) throw r.error(*seeds, "seeds: expected at least one seed");
        // Only finds repeats; x.seeds keeps the order of the file, and the runs follow it.
        std::set<int64_t> seen;
        for (const toml::node& s : *list) {
            const auto* v = s.as_integer();
            if (v == nullptr || v->get() < 0)
                throw r.error(s, "seeds: expected whole numbers from 0 (filter.seed), got " +
                                     MethodFile::describe(s));
            if (!seen.insert(v->get()).second)
                throw r.error(s, "seeds: the seed " + std::to_string(v->get()) + " is given twice");
            x.seeds.push_back(v->get());
        }
    } else {
        throw r.error(*seeds,
                      "seeds: expected a count or a list of seeds, got " + MethodFile::describe(*seeds));
    }

    if (const toml::node* truth = doc.get("truth")) {
        const std::string v = r.text(*truth, "truth", "'defined', 'route', 'recording' or a truth file");
        // The three words are passed on as they are and anything else is a path. A truth file
        // called "route" can still be given as "./route". Whether the file exists is not checked
        // here.
        x.truth =
            (v == "defined" || v == "route" || v == "recording") ? v : (dir / v).lexically_normal().string();
    }

    for (const toml::table* w : r.tables(doc, "walks")) readWalks(r, *w, x);
    // Each method is added before the next is read, which lets readMethod compare its label with
    // all earlier ones.
    for (const toml::table* m : r.tables(doc, "methods")) x.methods.push_back(readMethod(r, *m, x));
    return x;
}

// For example, 2 walks, one method with a 3 x 2 grid, one without a grid and 5 seeds give 2 x (6 +
// 1) x 5 = 70 runs.
std::optional<uint64_t> ExperimentFile::count(const Experiment& x) {
    std::optional<uint64_t> n = pointCount(x);
    // The order matters: `n` is tested before it is dereferenced, and the first product that
    // overflows ends the chain.
    if (!n || !multiply(*n, x.walks.size()) || !multiply(*n, x.seeds.size())) return std::nullopt;
    return n;
}

uint64_t ExperimentFile::checkCount(const Experiment& x, const uint64_t maxRuns) {
    const std::optional<uint64_t> n = count(x);
    if (n && *n <= maxRuns) return *n;
    // A count beyond 64 bits has no number to show, so the largest 64-bit value is given as a
    // lower bound.
    const auto text = [](const std::optional<uint64_t> v) {
        return v ? std::to_string(*v) : "more than " + std::to_string(std::numeric_limits<uint64_t>::max());
    };
    // Shows the three factors so that the user sees which one is too large. The --max-runs hint
    // appears only when the total is known, since otherwise there is no number to allow.
    throw ExperimentError(
        x.file + ": the experiment makes " + text(n) +
        " runs (walks x grid points of its methods x seeds = " + std::to_string(x.walks.size()) + " x " +
        text(pointCount(x)) + " x " + std::to_string(x.seeds.size()) + "), more than the " +
        std::to_string(maxRuns) + " allowed; check its seeds and grids" +
        (n ? ", or allow them with --max-runs " + std::to_string(*n) : std::string()));
}

// The nesting of the loops fixes the order of the runs, with the seed changing fastest. Memory
// grows with the product of all four sizes, which is what checkCount can limit beforehand.
std::vector<ExperimentRun> ExperimentFile::runs(const Experiment& x) {
    std::vector<ExperimentRun> res;
    for (const ExperimentWalk& w : x.walks) {
        for (const ExperimentMethod& m : x.methods) {
            for (const std::vector<std::string>& point : gridPoints(m)) {
                for (const int64_t seed : x.seeds) {
                    ExperimentRun run;
                    run.walk = w.label;
                    run.method = m.label;
                    for (const std::string& s : point) run.method += " " + s;
                    run.sets = point;
                    run.seed = seed;
                    run.name = runFolderName(w.label, m.label, point, seed);
                    // No --site is passed for an empty site; the program then takes its default.
                    if (!w.site.empty()) run.methodOptions = {"--site", w.site};
                    if (!m.file.empty())
                        run.methodOptions.insert(run.methodOptions.end(), {"--method", m.file});
                    for (const std::string& s : point)
                        run.methodOptions.insert(run.methodOptions.end(), {"--set", s});
                    // The only filter.seed among the settings, because readGrid refuses that key.
                    run.methodOptions.insert(run.methodOptions.end(),
                                             {"--set", "filter.seed=" + std::to_string(seed)});
                    run.options = {"--headless"};
                    run.options.insert(run.options.end(), run.methodOptions.begin(), run.methodOptions.end());
                    // `data` is empty exactly for the walks that readWalks took from a site's
                    // names.
                    if (w.data.empty()) {
                        run.options.insert(run.options.end(), {"--dataset", w.dataset});
                    } else {
                        run.options.insert(run.options.end(), {"--data", w.data, "--sequence", w.sequence});
                    }
                    if (x.truth) run.options.insert(run.options.end(), {"--truth", *x.truth});
                    res.push_back(std::move(run));
                }
            }
        }
    }
    // The views point into the names in `res`, so `res` must not grow or change while this map is
    // in use.
    std::map<std::string_view, size_t> folders;
    for (size_t i = 0; i < res.size(); ++i) {
        const auto [first, fresh] = folders.emplace(res[i].name, i);
        // The hash in a folder name cannot part runs whose whole text is equal: walk "a" with
        // method "b--c" and walk "a--b" with method "c" both give "a--b--c--seed0". Such runs are
        // refused, as one would write over the other's files.
        if (!fresh)
            throw ExperimentError(x.file + ": the runs " + describe(res[first->second]) + " and " +
                                  describe(res[i]) + " would share the run folder 'runs/" + res[i].name +
                                  "'; give one of their walks or methods another name = \"...\"");
    }
    return res;
}

std::vector<std::vector<std::string>> ExperimentFile::gridPoints(const ExperimentMethod& m) {
    // Starts with one point without settings, so a method without a grid makes one run per walk
    // and seed. Starting with no points would leave nothing to extend.
    std::vector<std::vector<std::string>> points = {{}};
    for (const auto& [key, values] : m.grid) {
        std::vector<std::vector<std::string>> next;
        // Each key extends every point so far by each of its values. For a = [1, 2] and b = [3, 4]
        // the points grow from (a=1), (a=2) to (a=1, b=3), (a=1, b=4), (a=2, b=3), (a=2, b=4).
        for (const std::vector<std::string>& p : points) {
            for (const std::string& v : values) {
                next.push_back(p);
                next.back().push_back(key + "=" + v);
            }
        }
        points = std::move(next);
    }
    return points;
}

std::string ExperimentFile::runFolderName(const std::string& walk, const std::string& method,
                                          const std::vector<std::string>& sets, const int64_t seed) {
    std::string text = walk + "--" + method;
    // Tested part by part, because the spaces put between the settings become '_' in every name
    // and alone are no reason for a hash.
    bool kept = folderName(walk) == walk && folderName(method) == method;
    for (const std::string& s : sets) {
        text += " " + s;
        kept = kept && folderName(s) == s;
    }
    text += "--seed" + std::to_string(seed);
    const std::string name = folderName(text);
    if (kept && name.size() <= MAX_FOLDER_NAME) return name;
    // The hash is taken of the uncut text with its original characters, so it still tells apart
    // what the cut or the '_' made alike. The result is longer than MAX_FOLDER_NAME by the '-' and
    // the hash.
    return name.substr(0, MAX_FOLDER_NAME) + "-" + MethodFile::textHash(text);
}

std::string ExperimentFile::folderName(const std::string& text) {
    std::string res;
    for (const char c : text) {
        // Works on bytes with fixed ranges, independent of the locale: a UTF-8 letter of two bytes
        // becomes "__". A '/' becomes '_' too, so a label cannot add a folder level.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '=' || c == '-' || c == '_' || c == '+';
        res += kept ? c : '_';
    }
    return res;
}
