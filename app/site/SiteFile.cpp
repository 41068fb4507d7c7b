/*
 * Builds a Site from a TOML site file and the CSV files it names. The text is parsed into a
 * document, Reader goes through it section by section, and tables are wrapped in Table, which
 * refuses unknown keys and fetches typed, range-checked values. Storeys are read first because
 * stairwells, start and floor ids refer to them by name, and sequences before walks, which may
 * name them. The survey, fingerprint and pressure files come last. The first problem found is
 * thrown as a SiteError and ends the reading.
 */
#include "app/site/SiteFile.h"

#include "Orvel/fs/TomlText.h"
#include "Orvel/string/String.h"
#include "app/Settings.h"
#include "app/reader/NumberText.h"
#include "app/site/FingerprintFile.h"
#include "app/site/PressureFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

namespace {

// The result is empty for a bare file name, in which case joined names stay relative to the
// working directory.
std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string describe(const toml::node& v) {
    return Orvel::TomlText::describe(v);
}

std::string place(const std::string& path, const toml::source_region& r) {
    return Orvel::TomlText::place(path, r);
}

// Reads one table: every key it holds must be one of `keys`.
class Table {
public:
    // Checks the keys at once, so a Table that exists holds known keys only. file and t are kept
    // by reference and must outlive it; prefix is the path put before each key in messages, such
    // as storeys[0].
    Table(const std::string& file, const toml::table& t, std::string prefix, std::vector<std::string> keys)
        : file(file), t(t), prefix(std::move(prefix)), keys(std::move(keys)) {
        for (auto&& [k, v] : t) {
            const std::string name(k.str());
            if (std::find(this->keys.begin(), this->keys.end(), name) != this->keys.end()) continue;
            // Starts from the first key and moves only to a strictly closer one, so on equal edit
            // distance the earlier key in the list is suggested. The list must not be empty here.
            std::string best = this->keys.front();
            for (const std::string& c : this->keys)
                if (Orvel::String::editDistance(name, c) < Orvel::String::editDistance(name, best)) best = c;
            throw SiteError(place(file, k.source()) + ": unknown key '" + full(name) + "'; did you mean '" +
                            full(best) + "'? (docs/sites.md lists every key)");
        }
    }

    const toml::node* find(const std::string& key) const { return t.get(key); }

    const toml::node& need(const std::string& key, const std::string& expected) const {
        const toml::node* v = t.get(key);
        // For a missing key the message gives the place of the table itself, as there is no node
        // to point at.
        if (v == nullptr) {
            throw SiteError(place(file, t.source()) + ": missing key '" + full(key) + "'; expected " +
                            expected);
        }
        return *v;
    }

    std::string at(const toml::node& v) const { return place(file, v.source()); }
    // Requires that the key is present, as get returns null otherwise; the callers here have read
    // the key before.
    std::string at(const std::string& key) const { return at(*t.get(key)); }

    std::string full(const std::string& key) const { return prefix.empty() ? key : prefix + "." + key; }

    // Does not return, so callers may use the node's value straight after a failed check without a
    // branch of their own.
    [[noreturn]] void fail(const std::string& key, const toml::node& v, const std::string& expected) const {
        throw SiteError(at(v) + ": " + full(key) + ": expected " + expected + ", got " + describe(v));
    }

    // A text of 1 to `maxLength` characters without control characters.
    std::string text(const std::string& key, const size_t maxLength, const std::string& meaning) const {
        return textOf(key, need(key, meaning), maxLength, meaning);
    }

    std::optional<std::string> optionalText(const std::string& key, const size_t maxLength,
                                            const std::string& meaning) const {
        const toml::node* v = find(key);
        if (v == nullptr) return std::nullopt;
        return textOf(key, *v, maxLength, meaning);
    }

    // The length is measured in bytes, so a letter such as 'é' in UTF-8 counts as two. The
    // expected text is built before the checks because both of them report it.
    std::string textOf(const std::string& key, const toml::node& v, const size_t maxLength,
                       const std::string& meaning) const {
        const std::string expected = meaning + ", a text of 1 to " + std::to_string(maxLength) +
                                     " characters without control characters";
        const auto* s = v.as_string();
        if (s == nullptr) fail(key, v, expected);
        const std::string& value = s->get();
        bool control = false;
        // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
        // negative there, below 0x20, and count as control characters.
        for (const char c : value) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        if (value.empty() || value.size() > maxLength || control) fail(key, v, expected);
        return value;
    }

    // A number in [lo, hi), or [lo, hi] when `closedAbove`, or (lo, hi] when `openBelow`.
    double number(const std::string& key, const double lo, const double hi, const std::string& meaning,
                  const bool openBelow = false, const bool closedAbove = true) const {
        return numberOf(key, need(key, meaning), lo, hi, meaning, openBelow, closedAbove);
    }

    // Accepts TOML integers and floats alike, so 5 and 5.0 both pass, while a text, nan or inf is
    // refused. The two flags choose whether an end belongs to the range: azimuth_deg takes 0 but
    // not 360, drawing_scale_cm takes 1e6 but not 0.
    double numberOf(const std::string& key, const toml::node& v, const double lo, const double hi,
                    const std::string& meaning, const bool openBelow = false,
                    const bool closedAbove = true) const {
        std::ostringstream range;
        range << meaning << ", a number " << (openBelow ? "above " : "from ") << lo
              << (closedAbove ? " to " : " and below ") << hi;
        std::optional<double> d;
        if (const auto* i = v.as_integer()) d = static_cast<double>(i->get());
        if (const auto* f = v.as_floating_point()) d = f->get();
        if (!d || !std::isfinite(*d) || (openBelow ? *d <= lo : *d < lo) ||
            (closedAbove ? *d > hi : *d >= hi))
            fail(key, v, range.str());
        return *d;
    }

    // A whole number in [lo, hi].
    int integer(const std::string& key, const toml::node& v, const int lo, const int hi,
                const std::string& meaning) const {
        // A float such as 300.0 is refused here. The limits are compared in the 64-bit type of the
        // parsed value, so the cast to int below cannot cut anything off.
        const auto* i = v.as_integer();
        if (i == nullptr || i->get() < lo || i->get() > hi)
            fail(key, v,
                 meaning + ", a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return static_cast<int>(i->get());
    }

    const toml::table& table(const std::string& key, const std::string& meaning) const {
        const toml::node& v = need(key, meaning);
        if (!v.is_table()) fail(key, v, meaning + ", a table");
        return *v.as_table();
    }

    const std::string& file;
    const toml::table& t;
    const std::string prefix;

private:
    std::vector<std::string> keys;
};

// Carries the settings of one reading: the file name for messages, the folder that relative paths
// start from, and what is to be checked or left out. It holds no parse state; the read methods
// pass their results on through the Site they fill, and a later one may rely on the parts filled
// before it. file is a reference and must outlive the reader.
class Reader {
public:
    Reader(const std::string& file, std::string folder, const SiteFile::WalkFolders folders,
           const SiteFile::Survey survey)
        : file(file), folder(std::move(folder)), folders(folders), survey(survey) {}

    Site site(const toml::table& doc) const {
        const Table top(file, doc, "", SiteFile::KEYS.at(""));
        Site s;
        s.file = file;
        s.name = top.text("name", 80, "the site's name");
        s.drawing = join(top.text("drawing", 4096, "the SVG drawing, relative to the site file"));
        s.drawingScale_cm =
            top.number("drawing_scale_cm", 0, 1e6, "centimetres per drawing unit", /*openBelow=*/true);
        s.azimuth_deg =
            top.number("azimuth_deg", 0, 360,
                       "the compass direction of the drawing's +x axis in degrees clockwise from north",
                       false, /*closedAbove=*/false);
        // The three file names are checked here but the files are opened only at the end, so a
        // mistake in the site file is reported before one in them.
        const std::string surveyText = top.text("survey", 4096, "the survey file, relative to the site file");
        const std::optional<std::string> fingerprintsText =
            top.optionalText("fingerprints", 4096, "the fingerprint file, relative to the site file");
        const std::optional<std::string> pressureText =
            top.optionalText("pressure", 4096, "the pressure reference, relative to the site file");

        readStoreys(top, s);
        readStairwells(top, s);
        if (const toml::node* joins = top.find("joins")) {
            const auto* text = joins->as_string();
            if (text == nullptr || (text->get() != "drawn" && text->get() != "unknown"))
                top.fail("joins", *joins, "where the storeys are joined, \"drawn\" or \"unknown\"");
            s.joins = text->get() == "unknown" ? Site::Joins::Unknown : Site::Joins::Drawn;
        }
        readStart(top, s);
        readSequences(top, s);
        readWalks(top, s);
        readGeoreference(top, s);

        s.surveyFile = join(surveyText);
        // With the survey left out its path is still set, but fingerprintsFile and pressureFile
        // stay empty even when the site file names them.
        if (survey == SiteFile::Survey::LeftOut) return s;
        s.survey = readNamed(top, "survey", s.surveyFile,
                             [&](const std::string& path) { return SurveyFile::read(path, s.storeys); });
        if (fingerprintsText) {
            s.fingerprintsFile = join(*fingerprintsText);
            s.fingerprints = readNamed(top, "fingerprints", s.fingerprintsFile, FingerprintFile::read);
        }
        if (pressureText) {
            s.pressureFile = join(*pressureText);
            s.pressure = readNamed(top, "pressure", s.pressureFile, [&](const std::string& path) {
                return PressureFile::read(path, s.storeys);
            });
        }
        return s;
    }

    // read(path) of the file the key names. An error in the file names its
    // line; a file that cannot be opened is told with the key that names it.
    template <typename Read>
    static std::invoke_result_t<Read&, const std::string&> readNamed(const Table& top, const std::string& key,
                                                                     const std::string& path, Read&& read) {
        try {
            return read(path);
        } catch (const SiteError& e) {
            // An error that already starts with the file's path and a colon points into that file,
            // so it passes on unchanged. Others get the place of the key in the site file put in
            // front.
            if (std::string(e.what()).rfind(path + ":", 0) == 0) throw;
            throw SiteError(top.at(key) + ": " + key + ": " + e.what());
        }
    }

private:
    const std::string& file;
    const std::string folder;
    const SiteFile::WalkFolders folders;
    const SiteFile::Survey survey;

    // An absolute path in the site file replaces the folder, as the path operator / does.
    std::string join(const std::string& relative) const {
        return (std::filesystem::path(folder) / relative).string();
    }

    // Returns a reference into the document, or to one shared empty array when an optional key is
    // absent, so callers can loop without a check for null. The empty array is static because it
    // must outlive the call.
    const toml::array& arrayOfTables(const Table& top, const std::string& key, const bool required,
                                     const std::string& meaning) const {
        static const toml::array none;
        const toml::node* v = required ? &top.need(key, meaning) : top.find(key);
        if (v == nullptr) return none;
        const toml::array* a = v->as_array();
        if (a == nullptr || !a->is_array_of_tables() || (required && a->empty()))
            top.fail(key, *v, meaning + ", one or more [[" + key + "]] tables");
        return *a;
    }

    // Reads the storeys in file order and keeps s.storeys strictly rising in height, so that
    // index, storey number and order of height agree. Each storey is checked against those already
    // accepted before it is appended.
    void readStoreys(const Table& top, Site& s) const {
        const std::string meaning = "the storeys from the lowest up";
        const toml::array& storeys = arrayOfTables(top, "storeys", true, meaning);
        for (size_t i = 0; i < storeys.size(); ++i) {
            const Table t(file, *storeys[i].as_table(), "storeys[" + std::to_string(i) + "]",
                          SiteFile::KEYS.at("storeys"));
            SiteStorey st;
            st.name = t.text("name", 40, "the storey's name");
            for (const SiteStorey& o : s.storeys) {
                if (o.name == st.name)
                    throw SiteError(t.at("name") + ": " + t.full("name") + ": the name '" + st.name +
                                    "' is already a storey's; expected a name of its own");
            }
            const std::string heightMeaning =
                "the floor height in cm, a multiple of " + std::to_string(MiscSettings::gridSize_cm);
            const toml::node& h = t.need("height_cm", heightMeaning);
            st.height_cm =
                t.integer("height_cm", h, -SiteFile::MAX_HEIGHT_cm, SiteFile::MAX_HEIGHT_cm, heightMeaning);
            // The remainder is 0 for negative multiples too, so storeys below ground pass: with a
            // grid spacing of, say, 20 cm, -340 is accepted and -350 is not.
            if (st.height_cm % MiscSettings::gridSize_cm != 0) t.fail("height_cm", h, heightMeaning);
            if (!s.storeys.empty()) {
                const SiteStorey& below = s.storeys.back();
                if (st.height_cm == below.height_cm) {
                    throw SiteError(t.at(h) + ": " + t.full("height_cm") + ": the height " +
                                    std::to_string(st.height_cm) + " cm is already storey '" + below.name +
                                    "''s; expected a height above it");
                }
                // Tells a repeated height apart from a wrong order. For heights 0, 300, 0 the
                // third is reported as already taken by the first storey, not as lying below the
                // second.
                for (const SiteStorey& o : s.storeys) {
                    if (o.height_cm == st.height_cm)
                        throw SiteError(t.at(h) + ": " + t.full("height_cm") + ": the height " +
                                        std::to_string(st.height_cm) + " cm is already storey '" + o.name +
                                        "''s; expected every storey at a height of its own");
                }
                if (st.height_cm < below.height_cm) {
                    throw SiteError(t.at(h) + ": " + t.full("height_cm") + ": " +
                                    std::to_string(st.height_cm) + " cm is below storey '" + below.name +
                                    "' at " + std::to_string(below.height_cm) +
                                    " cm; expected the storeys from the lowest up");
                }
            }
            // The top storey is the last table of the array. The stairs and half-way layers need a
            // storey above, so they are refused there.
            const bool top_ = i + 1 == storeys.size();
            layer(t, "floor_layer", st.floorLayer, st.layerPlaces[0], true);
            layer(t, "waypoint_layer", st.waypointLayer, st.layerPlaces[1], true);
            layer(t, "stairs_layer", st.stairsLayer, st.layerPlaces[2], !top_);
            layer(t, "halfway_waypoint_layer", st.halfwayWaypointLayer, st.layerPlaces[3], !top_);

            if (const toml::node* z = t.find("lowest_z_cm")) {
                if (i == 0) {
                    throw SiteError(
                        t.at(*z) + ": " + t.full("lowest_z_cm") +
                        ": the lowest storey reaches down without bound; expected no lowest_z_cm");
                }
                const SiteStorey& below = s.storeys.back();
                const std::string zMeaning = "the lowest height in cm that counts to this storey, above the "
                                             "storey below and at most this storey's floor height";
                // With floors at 0 and 300 this allows 1 to 300, so the floor height of a storey
                // counts to that storey itself.
                st.lowest_z_cm = t.integer("lowest_z_cm", *z, below.height_cm + 1, st.height_cm, zMeaning);
                if (st.lowest_z_cm <= below.lowest_z_cm && i > 1)
                    t.fail("lowest_z_cm", *z, zMeaning + ", above the storey below's lowest_z_cm");
            } else if (i > 0) {
                const int sum = s.storeys.back().height_cm + st.height_cm;
                // Without the key the boundary is halfway between the two floors, rounded down for
                // either sign: floors at 0 and 340 give 170, and a sum of -345 gives -173, where
                // plain integer division would give -172.
                st.lowest_z_cm = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
            } else {
                // The lowest storey has no lower boundary; its floor height is stored here,
                // although storeyOf and heightsOf do not read it.
                st.lowest_z_cm = st.height_cm;
            }
            s.storeys.push_back(st);
        }
    }

    // A layer named at `key` (must be in the drawing), or none yet: SiteDrawing::check fills it in.
    void layer(const Table& t, const std::string& key, std::string& layerName, std::string& namedAt,
               const bool allowed) const {
        const toml::node* v = t.find(key);
        if (v == nullptr) return;
        if (!allowed) {
            throw SiteError(t.at(*v) + ": " + t.full(key) +
                            ": the top storey has no storey above it; expected no " + key);
        }
        layerName = t.textOf(key, *v, 200, "the name of a layer of the drawing");
        namedAt = t.at(*v);
    }

    // Turns a storey name into its number, the form the Site stores. The name must match exactly,
    // and a bare number such as 0 in place of "0" is refused because the node is not a text. The
    // list of names is put together before the lookup, as both failures report it.
    int storeyName(const Table& t, const std::string& key, const toml::node& v, const Site& s) const {
        std::string names;
        for (const SiteStorey& st : s.storeys) names += (names.empty() ? "'" : ", '") + st.name + "'";
        const std::string expected = "a storey name of the site (" + names + ")";
        const auto* text = v.as_string();
        if (text == nullptr) t.fail(key, v, expected);
        const int nr = s.storeyNamed(text->get());
        if (nr < 0) t.fail(key, v, expected);
        return nr;
    }

    // Whole numbers and floats may be mixed, as in [100, 250.5]. Both coordinates are checked as
    // double before they are narrowed to the float of Point2.
    Point2 point(const Table& t, const std::string& key, const toml::node& v) const {
        const std::string expected = "a point [x, y] in cm";
        const toml::array* a = v.as_array();
        if (a == nullptr || a->size() != 2) t.fail(key, v, expected);
        const double x =
            t.numberOf(key, *a->get(0), -SiteFile::MAX_COORDINATE_cm, SiteFile::MAX_COORDINATE_cm, expected);
        const double y =
            t.numberOf(key, *a->get(1), -SiteFile::MAX_COORDINATE_cm, SiteFile::MAX_COORDINATE_cm, expected);
        return Point2(static_cast<float>(x), static_cast<float>(y));
    }

    // The nested Table takes the parent's full key as its prefix, so messages read
    // stairwells[0].lower_flight.run.
    SiteFlight flight(const Table& t, const std::string& key) const {
        const std::string meaning = "a flight { from = [x, y], to = [x, y], run = [dx, dy] } in cm";
        const Table f(file, t.table(key, meaning), t.full(key), SiteFile::KEYS.at("flight"));
        SiteFlight fl;
        const Point2 from = point(f, "from", f.need("from", "the flight's first edge point [x, y] in cm"));
        const Point2 to = point(f, "to", f.need("to", "the flight's second edge point [x, y] in cm"));
        fl.start = Line2(from, to);
        const toml::node& run = f.need("run", "the flight's run [dx, dy] in cm");
        fl.run = point(f, "run", run);
        // A run of length zero would give the flight no direction. Negative parts are accepted, as
        // only [0, 0] is refused.
        if (fl.run.x == 0 && fl.run.y == 0) f.fail("run", run, "a run [dx, dy] of some length");
        return fl;
    }

    void readStairwells(const Table& top, Site& s) const {
        const toml::array& wells = arrayOfTables(top, "stairwells", false, "the landing stairwells");
        for (size_t i = 0; i < wells.size(); ++i) {
            const toml::table& table = *wells[i].as_table();
            const Table t(file, table, "stairwells[" + std::to_string(i) + "]",
                          SiteFile::KEYS.at("stairwells"));
            SiteStairwell w;
            w.place = place(file, table.source());
            w.name = t.text("name", 40, "the stairwell's name");
            for (const SiteStairwell& o : s.stairwells) {
                if (o.name == w.name)
                    throw SiteError(t.at("name") + ": " + t.full("name") + ": the name '" + w.name +
                                    "' is already a stairwell's; expected a name of its own");
            }
            w.lowerFlight = flight(t, "lower_flight");
            const Table landing(file, t.table("landing", "the landing { min = [x, y], max = [x, y] } in cm"),
                                t.full("landing"), SiteFile::KEYS.at("landing"));
            const Point2 min =
                point(landing, "min", landing.need("min", "the landing's corner [x, y] in cm"));
            const toml::node& maxNode = landing.need("max", "the landing's opposite corner [x, y] in cm");
            const Point2 max = point(landing, "max", maxNode);
            // The strict comparison refuses a landing of no width or depth as well as swapped
            // corners.
            if (!(max.x > min.x && max.y > min.y))
                landing.fail("max", maxNode, "a corner above and right of min (the landing's other corner)");
            w.landing = BBox2(min, max);
            w.upperFlight = flight(t, "upper_flight");
            // The defaults span the building from storey 0 to the last and are set before the
            // optional keys replace them.
            w.lowest = 0;
            w.highest = s.numStoreys() - 1;
            if (const toml::node* v = t.find("lowest")) w.lowest = storeyName(t, "lowest", *v, s);
            if (const toml::node* v = t.find("highest")) {
                w.highest = storeyName(t, "highest", *v, s);
                if (w.highest <= w.lowest)
                    t.fail("highest", *v, "a storey above the stairwell's lowest storey");
            }
            // Catches the cases with highest left out: in a site of one storey both numbers are 0,
            // and with lowest naming the top storey both are the last number.
            if (w.highest <= w.lowest) {
                throw SiteError(
                    w.place + ": " + t.full("lowest") +
                    ": a stairwell joins two storeys or more; expected a storey below the highest");
            }
            s.stairwells.push_back(w);
        }
    }

    void readStart(const Table& top, Site& s) const {
        const toml::table& table = top.table("start", "the start of the trimming { x_cm, y_cm, storey }");
        const Table t(file, table, "start", SiteFile::KEYS.at("start"));
        s.startPlace = place(file, table.source());
        s.startX_cm =
            static_cast<float>(t.number("x_cm", -SiteFile::MAX_COORDINATE_cm, SiteFile::MAX_COORDINATE_cm,
                                        "the start's x on the plan in cm"));
        s.startY_cm =
            static_cast<float>(t.number("y_cm", -SiteFile::MAX_COORDINATE_cm, SiteFile::MAX_COORDINATE_cm,
                                        "the start's y on the plan in cm"));
        s.startStorey = storeyName(t, "storey", t.need("storey", "the start's storey name"), s);
    }

    // Keeps order and repeats, so a walk that passes a waypoint twice lists it twice, as in [3, 5,
    // 3].
    std::vector<int> ids(const Table& t, const std::string& key, const toml::node& v) const {
        const std::string expected = "waypoint ids, an array of one or more whole numbers from 0 to 1000000";
        const toml::array* a = v.as_array();
        if (a == nullptr || a->empty()) t.fail(key, v, expected);
        std::vector<int> out;
        for (const toml::node& id : *a) out.push_back(t.integer(key, id, 0, 1000000, "a waypoint id"));
        return out;
    }

    void readSequences(const Table& top, Site& s) const {
        const toml::node* v = top.find("sequences");
        if (v == nullptr) return;
        if (!v->is_table()) top.fail("sequences", *v, "a table of named waypoint sequences");
        // The keys are free names here, so the table's own keys serve as the allowed list and the
        // key check of Table cannot fail; the Table is built for its messages and typed access.
        std::vector<std::string> names;
        for (auto&& [k, seq] : *v->as_table()) names.emplace_back(k.str());
        const Table t(file, *v->as_table(), "sequences", names);
        for (auto&& [k, seq] : *v->as_table()) {
            const std::string name(k.str());
            // An empty quoted key is valid TOML, so it has to be refused here.
            if (name.empty() || name.size() > 80)
                throw SiteError(place(file, k.source()) +
                                ": sequences: expected a name of 1 to 80 characters");
            s.sequences.emplace_back(name, ids(t, name, seq));
            s.sequencePlaces[name] = place(file, seq.source());
        }
    }

    // Leaves s.georeference empty without the table. With it, the floor ids come either from
    // floor_ids or from the storey names, not from a mix of both.
    void readGeoreference(const Table& top, Site& s) const {
        const toml::node* v = top.find("georeference");
        if (v == nullptr) return;
        const std::string meaning =
            "the georeference { latitude_deg, longitude_deg, floor_ids } of the plan's origin";
        if (!v->is_table()) top.fail("georeference", *v, meaning + ", a table");
        const Table t(file, *v->as_table(), "georeference", SiteFile::KEYS.at("georeference"));
        SiteGeoreference g;
        g.place = place(file, v->source());
        // the projection's flat-Earth radii need a latitude away from the poles
        g.origin.latitude_deg = t.number("latitude_deg", -89.9, 89.9,
                                         "the latitude of the plan's origin in degrees north of the equator");
        g.origin.longitude_deg = t.number("longitude_deg", -180, 180,
                                          "the longitude of the plan's origin in degrees east of Greenwich");
        if (const toml::node* ids = t.find("floor_ids")) {
            const std::string idsMeaning =
                "a table of the recordings' floor ids (whole numbers, as text) and the storey names they "
                "stand for, such as { \"0\" = \"0\", \"-1\" = \"-1\" }";
            if (!ids->is_table() || ids->as_table()->empty()) t.fail("floor_ids", *ids, idsMeaning);
            for (auto&& [k, name] : *ids->as_table()) {
                const std::string key(k.str());
                int id = 0;
                // The number turned back into text must equal the key, so "00" or "+1" cannot
                // pass. Otherwise "0" and "00", two different TOML keys, could stand for one id
                // and the later would overwrite the earlier.
                if (!NumberText::toInt(key, id) || std::to_string(id) != key)
                    throw SiteError(place(file, k.source()) + ": georeference.floor_ids: the key '" + key +
                                    "' is no floor id; expected a whole number in its plain decimal "
                                    "form, such as \"0\" or \"-1\"");
                // The node is passed along, so the dotted key serves only the message. Several ids
                // may name the same storey.
                g.storeyOfFloorId[id] = storeyName(t, "floor_ids." + key, name, s);
            }
        } else {
            // a storey named by a whole number is the floor id of that number
            for (size_t i = 0; i < s.storeys.size(); ++i) {
                // Applies the same test of the plain decimal form as above. Storeys named -1, 0
                // and Roof map id -1 to storey 0 and id 0 to storey 1; Roof gets no id.
                int id = 0;
                const std::string& name = s.storeys[i].name;
                if (NumberText::toInt(name, id) && std::to_string(id) == name)
                    g.storeyOfFloorId[id] = static_cast<int>(i);
            }
        }
        s.georeference = g;
    }

    void readWalks(const Table& top, Site& s) const {
        const toml::array& walks = arrayOfTables(top, "walks", false, "the site's walks");
        for (size_t i = 0; i < walks.size(); ++i) {
            const toml::table& table = *walks[i].as_table();
            const Table t(file, table, "walks[" + std::to_string(i) + "]", SiteFile::KEYS.at("walks"));
            SiteWalk w;
            w.place = place(file, table.source());
            w.name = t.text("name", 80, "the walk's name, as --dataset takes it");
            if (s.findWalk(w.name) != nullptr)
                throw SiteError(t.at("name") + ": " + t.full("name") + ": the name '" + w.name +
                                "' is already a walk's; expected a name of its own");
            // Falls back to the names of the site and the walk, so site Lab and walk a give Lab_a.
            w.runName = t.optionalText("run_name", 200, "the data-set name of the walk")
                            .value_or(s.name + "_" + w.name);
            const std::string folderText =
                t.text("folder", 4096, "the recording folder, relative to the site file");
            w.folder = join(folderText);
            // The overload with an error code returns false instead of throwing, so a folder that
            // cannot be examined is reported as missing as well.
            std::error_code ec;
            if (folders == SiteFile::WalkFolders::MustExist && !std::filesystem::is_directory(w.folder, ec)) {
                throw SiteError(t.at("folder") + ": " + t.full("folder") + ": the recording folder '" +
                                w.folder + "' does not exist; expected a folder, relative to the site file");
            }
            if (const auto log = t.optionalText("log", 4096, "the sensor log's file name in the folder"))
                w.logName = *log;
            // A text is looked up as a name in the sequences, which are complete by now; anything
            // else is left to ids to accept or refuse.
            const toml::node& seq = t.need("sequence", "a sequence name of [sequences] or waypoint ids");
            if (const auto* name = seq.as_string()) {
                const std::vector<int>* named = s.findSequence(name->get());
                if (named == nullptr) {
                    std::string names;
                    for (const auto& [n, list] : s.sequences)
                        names += (names.empty() ? "'" : ", '") + n + "'";
                    t.fail("sequence", seq,
                           "a sequence name of [sequences] (" +
                               (names.empty() ? std::string("none") : names) + ") or waypoint ids");
                }
                w.sequence = name->get();
                w.ids = *named;
            } else {
                w.ids = ids(t, "sequence", seq);
                // place then points at the array that holds the ids rather than at the walk's
                // table.
                w.place = t.at(seq);
            }
            s.walks.push_back(w);
        }
    }
};

} // namespace

// path serves twice: to open the file and, through parse, as the name in messages and the base of
// the relative paths.
Site SiteFile::read(const std::string& path, const WalkFolders folders, const Survey survey) {
    return parse(SurveyFile::readText(path, "site file"), path, folders, survey);
}

Site SiteFile::parse(const std::string_view text, const std::string& path, const WalkFolders folders,
                     const Survey survey) {
    // doc must stay alive while the reader works, as Table keeps references into it; the returned
    // Site holds copies of the values and none of these references.
    const toml::table doc = Orvel::TomlText::parse<SiteError>(text, path);
    const Reader r(path, folderOf(path), folders, survey);
    return r.site(doc);
}

// Applies the same rule as Reader::join, so a path resolved from outside matches those in a loaded
// Site. The result is not checked for existence.
std::string SiteFile::resolve(const std::string& siteFile, const std::string& relative) {
    return (std::filesystem::path(folderOf(siteFile)) / relative).string();
}
