// The truth file reader on arbitrary CSV text, as --truth FILE and
// orvel-calibrate read it: it returns a truth or throws Exception, and
// nothing else. A truth that reads holds rows at increasing times; it knows
// the walker from its first to its last row, and at every moment in that
// span, between the rows too, the position is finite and lies within the
// box of the rows' positions.

#include "app/truth/TruthFile.h"
#include "positioning/Exception.h"
#include "positioning/geo/Point3.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFiles files;
    const std::string path =
        files.write("truth.csv", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const TruthFile truth = TruthFile::read(path);
        const TimedPath& p = truth.getPath();
        fuzzCheck(!p.empty(), "a truth holds a row");
        const std::vector<double>& t = p.times();
        const std::vector<Point3>& pos = p.positions();
        // a row takes at least 8 characters: "0,0,0,0\n"
        fuzzCheck(p.size() * 8 <= size + 1, "no row without its text");
        Point3 lo = pos.front(), hi = pos.front();
        for (size_t i = 0; i < pos.size(); ++i) {
            fuzzCheck(finite(pos[i]), "a row's position is finite");
            fuzzCheck(i == 0 || t[i] > t[i - 1], "rows at increasing times");
            lo = Point3(std::min(lo.x, pos[i].x), std::min(lo.y, pos[i].y), std::min(lo.z, pos[i].z));
            hi = Point3(std::max(hi.x, pos[i].x), std::max(hi.y, pos[i].y), std::max(hi.z, pos[i].z));
        }
        fuzzCheck(truth.knows(t.front()) && truth.knows(t.back()), "the truth knows its rows' times");
        for (size_t i = 0; i < t.size(); ++i) {
            const double next = i + 1 < t.size() ? t[i + 1] : t[i] + 1000;
            for (const double at : {t[i], t[i] + (next - t[i]) / 3, (t[i] + next) / 2}) {
                const Point3 q = truth.at(at);
                fuzzCheck(finite(q), "the position at a moment is finite");
                fuzzCheck(q.x >= lo.x && q.y >= lo.y && q.z >= lo.z && q.x <= hi.x && q.y <= hi.y &&
                              q.z <= hi.z,
                          "the position between rows lies between their positions");
            }
        }
    } catch (const Exception&) {
    }
    return 0;
}
