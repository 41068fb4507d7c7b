#pragma once

// A small hand-made site in a scratch folder: a drawing of 100 x 60 units at
// 10 cm per unit with three storeys, a basement at -300 cm, the ground floor
// at 0 and a first floor at 300 cm, one landing stairwell through all three,
// a survey of one access point and one beacon, and one walk.

#include "tests/app/eval/EvalTestFiles.h"
#include "tests/support/TempSvg.h"

#include <filesystem>
#include <string>

namespace sitetest {

// Every storey has the outline 2 units inside the drawing's edge and a wall
// inside it; the
// waypoints 1, 2 and 3 stand on the three storeys, 4 half-way up from the basement.
inline std::string drawing() {
    const std::string outline = svgPath("M 2,2 98,2 98,58 2,58 z") + svgPath("M 80,10 80,30");
    return svgDocument("100", "60",
                       svgLayer("floor_0", outline) + svgLayer("floor_1", outline) +
                           svgLayer("floor_2", outline) +
                           svgLayer("ground_truth_0", svgText("10", "10", "1")) +
                           svgLayer("ground_truth_0_5", svgText("12", "10", "4")) +
                           svgLayer("ground_truth_1", svgText("10", "20", "2")) +
                           svgLayer("ground_truth_2", svgText("10", "30", "3")));
}

// Line numbers matter: the bad cases of the tests name them.
inline std::string siteText() {
    return "name = \"tiny\"\n"                                                       // 1
           "drawing = \"plan.svg\"\n"                                                // 2
           "drawing_scale_cm = 10\n"                                                 // 3
           "azimuth_deg = 40.5\n"                                                    // 4
           "survey = \"survey.csv\"\n"                                               // 5
           "\n"                                                                      // 6
           "[[storeys]]\n"                                                           // 7
           "name = \"B\"\n"                                                          // 8
           "height_cm = -300\n"                                                      // 9
           "\n"                                                                      // 10
           "[[storeys]]\n"                                                           // 11
           "name = \"G\"\n"                                                          // 12
           "height_cm = 0\n"                                                         // 13
           "\n"                                                                      // 14
           "[[storeys]]\n"                                                           // 15
           "name = \"1\"\n"                                                          // 16
           "height_cm = 300\n"                                                       // 17
           "\n"                                                                      // 18
           "[[stairwells]]\n"                                                        // 19
           "name = \"east\"\n"                                                       // 20
           "lower_flight = { from = [200, 200], to = [200, 300], run = [200, 0] }\n" // 21
           "landing = { min = [400, 180], max = [520, 460] }\n"                      // 22
           "upper_flight = { from = [200, 340], to = [200, 440], run = [200, 0] }\n" // 23
           "\n"                                                                      // 24
           "[start]\n"                                                               // 25
           "x_cm = 700\n"                                                            // 26
           "y_cm = 300\n"                                                            // 27
           "storey = \"G\"\n"                                                        // 28
           "\n"                                                                      // 29
           "[sequences]\n"                                                           // 30
           "up = [1, 4, 2, 3]\n"                                                     // 31
           "\n"                                                                      // 32
           "[[walks]]\n"                                                             // 33
           "name = \"first\"\n"                                                      // 34
           "folder = \"rec\"\n"                                                      // 35
           "sequence = \"up\"\n";                                                    // 36
}

inline std::string surveyText() {
    return "# the survey\n"                                                       // 1
           "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n" // 2
           "wifi,00:11:22:33:44:55,hall,500,300,,G,-40,2.5\n"                     // 3
           "\n"                                                                   // 4
           "beacon,AA-BB-CC-DD-EE-FF,,150,120,100,,-75,1.8\n";                    // 5
}

// The site in a folder of its own, with its drawing, survey and walk folder.
struct SiteFolder {
    TempDir dir;
    std::string site;

    explicit SiteFolder(const std::string& siteToml = siteText(), const std::string& survey = surveyText(),
                        const std::string& plan = drawing()) {
        dir.write("plan.svg", plan);
        dir.write("survey.csv", survey);
        std::filesystem::create_directory(dir.getPath() + "/rec");
        site = dir.write("site.toml", siteToml);
    }
};

} // namespace sitetest
