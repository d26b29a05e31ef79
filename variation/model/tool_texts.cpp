/*
 * Holds the tool's numbered texts in one table and converts between doubles and the text of cells
 * and input fields. Lookups by id go through LoadResString. FormatResString takes its pattern from
 * there and, like Format, leaves the printf work to FormatV. A result cell goes through
 * FormatCellNumber, which tests for a no-value code first and then shows either a text from the
 * table or the formatted number. In the other direction ParseDouble trims typed text and lets
 * ReadCNumber read it, if needed a second time with a decimal comma turned into a point. The only
 * shared state is the table, which is built on first use and only read afterwards.
 */
#include "variation/model/tool_texts.h"

#include "variation/format/format_significant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace tvl {

namespace {

const std::map<int, std::string>& Texts() {
  // A function-local static is built at the first call, so code that runs during the start-up of
  // other translation units can already ask for a text. In the entries, a \x escape swallows every
  // hex digit that follows it; a text where a digit or a letter from a to f comes right after such
  // a byte has to be split into two adjacent literals. A literal percent sign is doubled in texts
  // meant for printf, as in 187, but stands single in texts meant to be shown as they are, as in
  // 517.
  static const std::map<int, std::string> texts = {
      {135, "Sorry, it was impossible to perform the step."},
      {139, "Sorry, it is impossible to use both blocks and edges in one compound contour."},
      {140, "Sorry, after contour was closed, it is impossible to add edges to it."},
      {141, "Add some edges first, please."},
      {142, "Contour is already closed.\n\n(Contours that consist of blocks are always closed)."},
      {143, "Contour is already closed."},
      {144, "Add some edges or blocks first, please."},
      {145, "Data file is not available."},
      {146, "Cannot set property.\n\nUnknown label %s"},
      {147, "Unknown property #%d\n\nPlease contact the technical support."},
      {148, "Cannot do %s\n\nSpecified selection is empty."},
      {149, "%s is not solved."},
      {150, "To use this version of Travelo you should have Kelvane version %s or more."},
      {163, "Kelvane is unavailable."},
      {164, "Sorry, contour is empty."},
      {165, "Please add some labels to the contour."},
      {166, "Sorry, impossible to show X-Y plot.\n\nContour should not consist of several disconnected parts."},
      {179, "Please select some contour"},
      {180, "Error in Kelvane.\nKelvane returns the following message:\n\n"},
      {182, "Move %s by %.2lf, %.2lf"},
      {183, "Rotate %s by %s\xC2\xB0 around %.2lf, %.2lf"},
      {184, "Scale %s with factor %.2lf and center %.2lf, %.2lf"},
      {185, "Set %s for %s to %s"},
      {186, "Increase %s for %s by %s"},
      {187, "Increase %s for %s by %s%%"},
      {188, "problem"},
      {193, "Cannot open %s.\n\nFile %s does not exists."},
      {194, "Cannot open model for %s.\n\nFile %s does not exists."},
      {195, "Cannot open %s."},
      {196, "Cannot view results for %s."},
      {197, "Cannot view results on contour %s for %s."},
      {199, "problem"},
      {200, "X Coefficient"},
      {201, "Y Coefficient"},
      {202, "X (Absolute)"},
      {203, "Y (Absolute)"},
      {204, "Magnitude"},
      {205, "Direction"},
      {206, "Phase"},
      {207, "Gxy (Anisotropic)"},
      {208, "Shear modulus"},
      {209, " (Anisotropic)"},
      {210, "Field Gradient"},
      {211, "Displacement"},
      {212, "Stress"},
      {213, "Principal "},
      {214, "Strain"},
      {215, "Tresca Stress"},
      {216, "von Mises Stress"},
      {217, "Mohr Stress"},
      {218, "Prager Stress"},
      {219, "Tsai-Hill Index"},
      {220, "Conductivity"},
      {221, "Complex Potential"},
      {222, "Complex Voltage"},
      {223, "Complex Current Density Total"},
      {224, "Complex Current Density Eddies"},
      {225, "Complex Current Density Source"},
      {226, "Joule Heat"},
      {227, "Energy Density"},
      {228, "Potential"},
      {229, "Flux Density"},
      {230, "Strength"},
      {231, "Current Density"},
      {232, "Polarization"},
      {233, "Average"},
      {234, "Peak"},
      {235, "Oscillating"},
      {236, "Average Phi"},
      {237, "Average X"},
      {238, "Average Y"},
      {239, "Permeability"},
      {240, "Force"},
      {241, "Torque"},
      {242, "Lengthen"},
      {244, "Eddy"},
      {245, "Source"},
      {246, "Total"},
      {247, "Coercive force of magnet"},
      {248, "Convection"},
      {249, "Radiation"},
      {250, "Specific heat"},
      {251, "Mass density"},
      {252, "Rigid constraint"},
      {253, "External force"},
      {254, "Elasticity"},
      {255, "Prescribed displacement X"},
      {256, "Prescribed displacement Y"},
      {257, "Normal pressure"},
      {258, "Surface force"},
      {259, "Young's Modulus"},
      {260, "Poisson ratio"},
      {261, "Shear Modulus"},
      {262, "Thermal expansion coefficient"},
      {263, "Difference of temperature"},
      {264, "Body force X"},
      {265, "Body force Y"},
      {266, "Allowable tension"},
      {267, "Allowable compression"},
      {268, "Performing step..."},
      {269, "Creating %s..."},
      {271, "Opening %s"},
      {273, "Step %d"},
      {274, " : Repeat %d times"},
      {300, "close"},
      {301, "change direction"},
      {302, "\n\nIt may be necessary to press \"Get Results\" to recreate the problems."},
      {303, "base problem"},
      {304, "Cannot calculate"},
      {305, "Unknown label"},
      {306, "Cannot make contour"},
      {307, "Empty contour"},
      {308, "Electric permittivity"},
      {309, "Permeability"},
      {310, "Thermal conductivity"},
      {311, "..."},
      {312, "Electric resistivity"},
      {313, "Electric charge density"},
      {314, "Field source"},
      {315, "Volume power of the heat source"},
      {316, "Current"},
      {317, "Voltage"},
      {318, "Magnetic potential"},
      {319, "Temperature"},
      {320, "Surface charge"},
      {321, "Tangential field"},
      {322, "Heat flux"},
      {323, "Normal current density"},
      {324, "Electric charge"},
      {325, "Linear current"},
      {326, "Heat source"},
      {327, "External current"},
      {328, "Momentary "},
      {329, "RMS "},
      {330, "Complex "},
      {331, "Peak "},
      {332, " : Repeat while possible"},
      {388, "Nonlinear"},
      {389, "Formula"},
      {393, "Coordinates"},
      {394, "Scalar Values"},
      {397, "Elastic support"},
      {398, "Prescribed displacement"},
      {399, "For Time Domain Only"},
      {400, "Elasticity"},
      {401, "Loads"},
      {402, "Allowable stresses"},
      {403, "Failure criteria"},
      {419, "Body Force"},
      {404, "RMS Values"},
      {405, "Average Values"},
      {406, "Peak Values"},
      {407, "Momentary Values at Given Phase"},
      {408, "Complex Values"},
      {422, "Solving %s:  "},
      {427, "Also solving"},
      {430, "Vertex Labels"},
      {431, "Edge Labels"},
      {432, "Block Labels"},
      {433, "None defined"},
      {434, "Flux Function"},
      {439, "base problem"},
      {441, "Average "},
      {442, "Matrix building and factorization..."},
      {443, "%s\n\nBuilding mesh..."},
      {444, "Outer iteration: %ld        "},
      {445, "Inner iteration: %ld of %ld"},
      {446, "Current Density Active"},
      {447, "Current Density Reactive"},
      {448, "Current Density Apparent"},
      {449, "Active Power"},
      {450, "Reactive Power"},
      {451, "Apparent Power"},
      {452, "Electric conductivity"},
      {453, "Frequency"},
      {454, "General"},
      {455, "Problem Properties"},
      {457, "Tolerance Analysis\n\nA tolerance analysis draws random variations of sizes, positions and properties within their tolerances and solves each drawn problem. "},
      {458, "Choose the base problem below, add the values and their design limits, add the variations, then press \"Get Results\": the statistics of every value and the histogram of its spread follow the runs."},
      {467, "Circuit Elements"},
      {480, "Outer iteration %ld  -  "},
      {481, "Preparing imported data"},
      {482, "Loading the model"},
      {483, "Building and factorizing macro level"},
      {484, "Recalculating sources"},
      {485, "Saving solution"},
      {486, "Calculating derivatives"},
      {487, "Iteration %ld of %ld"},
      {488, "Building mesh for %s"},
      {501, "Applying variations..."},
      {515, "Nominal"},
      {531, "fixed"},
      {532, "random"},
      {333, "Yes"},
      {334, "No"},
      {533, "[Not specified]"},
      {540, "Change %s for %s"},
      {541, "Move %s in %s direction"},
      {542, "Move %s"},
      {544, "Rotate %s around %.2lf, %.2lf"},
      {545, "Rotate %s"},
      {546, "Scale %s with center %.2lf, %.2lf"},
      {547, "Scale %s"},
      {559, "Problem was not solved."},
      {560, "At phase"},
      {561, "Voltage"},
      {563, "Block %s is empty. It is impossible to get values for empty blocks in Travelo."},
      {568, "Block cannot be added to contour."},
      {569, "Edge cannot be added to contour."},
      {574, "Z-Length"},
      {581, "Variation"},
      {582, "&Edit Variation..."},
      {583, "Dele&te Variation"},
      {584, "%d variation%s deleted"},
      {585, "Geometric variation"},
      {586, "Property variation"},
      {587, "Unlim"},
      {590, "Maximize"},
      {591, "Minimize"},
      {592, "Close to"},
      {599, "any"},
      {604, "Offset for %s"},
      {605, "Rotation angle"},
      {606, "Scale factor"},
      {607, "%s for %s"},
      {805, "No data for this label"},
      {806, "No properties available"},
      {807, "Unknown property"},
      {808, "No properties to change"},
      {809, "No properties to change for this label"},
      {810, "This problem has no coupled circuit."},
      {811, "Circuit element %s not found."},
      {812, "Failed to do a geometric variation."},
      {151, "Problem %s does not exist."},
      {152, "Problem %s is unavailable.\n\n%s"},
      {162, "Sorry, %s should be a number."},
      {174, "Please set the base problem first."},
      {176, "Please specify some values first."},
      {243, "Step"},
      {272, "Cleaning working folder..."},
      {280, "Solving %s (%d of %d)"},
      {281, "Getting results for %s"},
      {337, "<Select contour>"},
      {340, "Steps"},
      {367, "There could be some errors during the problem generation."},
      {368, "Some files for generated problems are missing."},
      {369, "%s were changed."},
      {370, "Name of the base problem was changed."},
      {371, "Base problem was changed."},
      {372, "Model for the base problem was changed."},
      {373, "Data of the base problem were changed."},
      {374, "Library data were changed."},
      {420, "Solving %s"},
      {425, "Problem generation or solving was cancelled by user."},
      {426, "Some problems were not solved successfully."},
      {468, "Generating problem %d (%d of %d)"},
      {469, "Optimization\n\nAn optimization searches the ranges of its variations for the best value of its goal. "},
      {470, "Choose the base problem below, add the values with one goal, add the variations with their ranges, then press \"Do Optimization\": every evaluated point becomes a row of the results table."},
      {479, "Generating problem %d"},
      {509, "Variations"},
      {556, "Generating and Solving Problems"},
      {588, "Unlim"},
      {589, "\xD0\x9D\xD0\xB5\xD0\xBE\xD0\xB3\xD1\x80"},
      {598, "Variations or goal"},
      {814, "Please specify some variations first."},
      {815, "Number of runs should be a positive integer."},
      {833, "Please specify some value as an optimization goal.\n\nTo set existing value as a goal, select it and press Edit Value... .\nTo add new value and set it as a goal, press Add Values & Goal... ."},
      {834, "Cannot solve base problem."},
      {835, "Wrong number of variations"},
      {836, "Cancelled"},
      {837, "Maximum number of problems reached"},
      {838, "Cannot generate problem"},
      {839, "Cannot solve problem"},
      {840, "In current version of Travelo, access for other programs is supported in optimization mode only.\n\nPlease switch to optimization mode."},
      {841, "No results available yet. Please solve the problem first."},
      {842, "Wrong parameter %s."},
      {843, "Wrong command: %s"},
      {845, "Cannot export to file %s.\r\n\r\n%s"},
      {438, "Kelvane.Application"},
      {830, "Optimization goal is already defined as \"%s - %s\".\n\nDo you want to change it to \"%s - %s\"?"},
      // The windows of the tool.
      {128, "Kelvane Travelo 2.3"},
      {130, "Please select one or several labels."},
      {133, "Please select some quantity."},
      {134, "Please select some label."},
      {136, "Please select one or several problems from the list."},
      {137, "Please select one or several values from the list."},
      {138, "Kelvane \xE2\x84\xA2 Travelo Version %s"},
      {153, "Please select some step or substep."},
      {154, "You cannot delete step 0."},
      {155, "Please select some property."},
      {156, "Please specify the new value."},
      {157, "Property value should be a number."},
      {158, "Please specify non-zero value for increase."},
      {159, "Sorry, either X or Y should be not zero."},
      {160, "Sorry, you cannot specify zero here."},
      {161, "Please specify the %s."},
      {167, "Problem not solved."},
      {168, "Sorry, you should add some steps first.\n\nPlease use Add Step button."},
      {169, "Sorry, after the step was repeated it is impossible to add a substep to it.\n\nTo do it you can close Add Steps dialog and then press Insert Steps... button."},
      {175, "Are you sure you want to drop all existing steps and to record a new sequence of steps?"},
      {177, "Copy operation is not supported for this page."},
      {178, "You can delete compound contours only."},
      {181, "Step %d was repeated %d times."},
      {189, "%d problems selected"},
      {190, "After performing step %d"},
      {191, "Are you sure you want to remove %d values?"},
      {192, "Are you sure you want to remove value '%s'?"},
      {198, "Are you sure you want to delete '%s'?"},
      {275, "&Points with label %s in %s:"},
      {277, "Step 0 : base problem %s"},
      {278, "Repeating step %d (%d times)"},
      {279, "Generating %s"},
      {282, " %d times"},
      {283, "Insert &Step"},
      {284, "Insert as a S&ubstep"},
      {285, "Insert Steps"},
      {286, "Cancel"},
      {287, "Edit Step"},
      {291, "Property unknown"},
      {292, "Not a property"},
      {293, "Data file is not available"},
      {294, "Data file is empty."},
      {295, "Not a data label."},
      {296, "Tim&e:"},
      {297, "Phas&e:"},
      {298, "Edit Value"},
      {299, "<not specified yet>"},
      {335, "No results available yet."},
      {336, "Please specify values for X and Y."},
      {338, "Start"},
      {339, "Values"},
      {341, "Results"},
      {342, "Plots for Results"},
      {343, "Name"},
      {344, "Show Max / Min"},
      {345, "Step number and how many times this step was repeated"},
      {347, "E&dit Value..."},
      {348, "E&dit Step..."},
      {349, "View &Model"},
      {350, "Dele&te Value"},
      {351, "&Insert Steps..."},
      {352, "View F&ield"},
      {353, "Move &Up"},
      {354, "Dele&te Step"},
      {355, "View &Contours..."},
      {356, "Move Do&wn"},
      {357, " Press \"Get Results\" to update problems and results."},
      {358, "Repeating Step While Possible"},
      {359, "%d model%s opened"},
      {361, "Results on contours for %d problem%s displayed"},
      {362, "Compound Contours"},
      {363, "%d value%s moved"},
      {364, "%d value%s deleted"},
      {365, "Set Base Problem"},
      {366, "Results for %d problem%s copied to clipboard."},
      {375, "Generating Problems"},
      {376, "Solving All Problems"},
      {377, "Base problem"},
      {378, "Move"},
      {379, "Change Properties"},
      {380, "Set To"},
      {381, "Increase By"},
      {382, "Increase By Percent"},
      {383, " for "},
      {384, "time"},
      {385, "Progress"},
      {386, "phase"},
      {387, " (Max/Min)"},
      {390, "Valu&e:"},
      {391, "Incr&ease:"},
      {392, "P&ercent:"},
      {409, "Serial Analysis\n\nA serial analysis changes the base problem step by step: each step moves, rotates or scales labelled objects or changes a property, and every step makes a new problem. "},
      {410, "Choose the base problem below, add the values to collect, record the steps, then press \"Get Results\": the problems are generated, solved by Kelvane, and their values fill the results table and the plots."},
      {421, "Do use Repeat it is necessary to define some step first."},
      {423, "Text Files (*.txt)"},
      {424, "Errors"},
      {436, "Kelvane Problems (*.pbm)|*.pbm||"},
      {437, "Norlex Analysis"},
      {502, "Opening value dialog..."},
      {503, "Serial Analysis"},
      {504, "Tolerance Analysis"},
      {505, "In many practical cases the actual values of physical properties and actual sizes and relative positions of parts may be different from the nominal values.\\par\\par With Tolerance Analysis, you can estimate the variations of the solution values caused by the random variations of problem geometry and properties."},
      {506, "With Serial Analysis you can generate a sequence of problems by changing the model geometry or the label properties.\\par\\par These problems are generated and solved automatically and results are presented as a table or as a plot."},
      {507, "Please select an analysis type."},
      {508, "\\ansi"},
      {575, "Specify the limits for the property variation."},
      {576, "Block can be moved in any direction.\r\nSpecify the maximum distance."},
      {577, "Specify two maximum displacements (dx1,dy1) and (dx2,dy2)."},
      {578, "Rotation around (x0, y0).\r\nSpecify the center and maximum/minimum rotation angles."},
      {579, "Scaling with center (x0, y0).\r\nSpecify the center and maximum/minimum scale factors."},
      {580, "Variations"},
      {593, "Do not use as a goal"},
      {594, "Goal"},
      {595, "With optimization, it is possible to find the modification of the model geometry or problem properties to maximize or minimize some solution value."},
      {510, "Statistics"},
      {511, "Max.Deviation"},
      {512, "maximum deviation"},
      {513, "Description"},
      {514, "Variation"},
      {516, "Tolerance"},
      {517, "% of Defects"},
      {518, "Std.Deviation"},
      {523, "Lower Tolerance Limit"},
      {524, "Upper Tolerance Limit"},
      {525, "   (Lower Tolerance Limit is an Average - 3*Std.Deviation)"},
      {526, "   (Upper Tolerance Limit is an Average + 3*Std.Deviation)"},
      {527, "Nominal value:\r\n   A value for the base problem"},
      {528, "Tolerance:\r\n   Three standard deviations on either side of the Average\r\n   hold nearly all results of the runs\r\n   (from the Lower to the Upper Tolerance Limit)"},
      {529, "Average:\r\n   Arithmetic mean of the value"},
      {530, "Standard deviation:\r\n   A root mean square (RMS) of deviation from the Average"},
      {534, "Geometric variation"},
      {535, "Property variation"},
      {536, "Edit Variation"},
      {537, "Center and Angle Variation"},
      {538, "Center and Factor Variation"},
      {539, "Displacement Variation"},
      {548, "Change property at random amount.\r\nYou should specify the maximum variation."},
      {549, "Move in random direction at random distance.\r\nYou should specify the maximum distance."},
      {550, "Move in specified direction at random distance. You should specify the maximum displacement. (Displacement will vary from (-dx, -dy) to (dx, dy))."},
      {551, "Rotate around (x0, y0) at random angle.\r\nYou should specify the center and maximum rotation angle."},
      {552, "Scale with center (x0, y0) at random factor.\r\nYou should specify the center and maximum scale factor."},
      {553, "Edit Varia&tion..."},
      {554, "Dele&te Variation"},
      {558, "%d problems (%.0lf%%) were not solved"},
      {564, "All results are equal to nominal value."},
      {565, "From %s to %s: %d results"},
      {566, "Lower Specification Limit"},
      {567, "Upper Specification Limit"},
      {570, "Are you sure you want to remove  %d variations?"},
      {571, "Are you sure you want to remove  variation '%s'?"},
      {572, "%d variation%s deleted"},
      {573, "Statistics copied to clipboard."},
      {596, "Histogram"},
      {597, "X-Y Plot"},
      {813, "Delete is not supported for this page."},
      {816, "Please select some variation."},
      {829, "Nominal was not calculated (%s)."},
      {519, "Open Analysis"},
      {543, "Optimization"},
      {555, "All Analyses (*.tvl, *.kta, *.kva)|*.tvl;*.kta;*.kva|Parametric Analysis (*.tvl)|*.tvl|Tolerance Analysis (*.kta)|*.kta|Optimization (*.kva)|*.kva|All Files (*.*)|*.*||"},
      {557, "Do you want to use current settings in the new analysis?"},
      {601, "'Close to' value"},
      {602, "Load Steps from File"},
      {608, "Export"},
      {800, "No labels selected"},
      {801, "Select one label, please."},
      {802, "Data file is not available."},
      {803, "Data file is empty."},
      {804, "Library label. Properties cannot be changed."},
      {818, "Please specify the variation."},
      {819, "Variation for property should be positive."},
      {820, "dr should be positive."},
      {821, "dx or dy should be not equal to zero."},
      {822, "Variation for angle should be positive."},
      {823, "Variation for scale should be positive."},
      {824, "Please select one label.\n\n(To define contour consisting of several blocks or edges, you can click 'Add Compound Contour' button)."},
      {288, "&Angle:"},
      {289, "(deg)"},
      {290, "&Factor:"},
      {520, "Displacement Vector"},
      {521, "Center and Angle"},
      {522, "Center and Factor"},
      {700, "m"},
      {701, "mm"},
      {702, "cm"},
      {703, "km"},
      {704, "in"},
      {705, "ft"},
      {706, "mi"},
      {825, "Maximum deviation should be non-negative number."},
      {826, "Kelvane ver. %s or newer required"},
      {827, "Circuit not available"},
      {828, "Unknown circuit element"},
      {831, "'From' value should be not more then 'to' value."},
      {832, "Some of the offset values should be not zero."},
      {844, "For /S option it is necessary to specify file name (.tvl, .kta or .kva file)."},
      {57344, "Kelvane Travelo"},
  };
  // Handed out by const reference, so a lookup doesn't copy the whole map; the reference stays
  // valid because entries are neither added nor removed after construction.
  return texts;
}

}  // namespace

// Compares exactly, with no tolerance, so a code has to arrive here unchanged: -123456 is a code,
// -123456.5 is an ordinary number. Scaling or rounding a cell value before this test would turn a
// code into a number on display. NaN equals nothing and so counts as a number here. kNoSecondValue
// and kNoTime are markers for arguments, not for results, and are not tested. A new result code
// has to be added here and also in FormatNoValueText.
bool IsNoValueCode(double value) {
  return value == kNotComputed || value == kCannotCalculate || value == kUnknownLabel || value == kCannotMakeContour ||
         value == kEmptyContour || value == kBlockNotAdded || value == kEdgeNotAdded;
}

// Returns the raw text with its placeholders and doubled percent signs untouched. Texts with a
// single percent sign, such as 517, "% of Defects", have to be read this way, because printf would
// take the sign and the characters after it for a conversion.
std::string LoadResString(int id) {
  const auto& texts = Texts();
  const auto found = texts.find(id);
  // An unknown id gives an empty string rather than an exception, so a mistyped id shows up as a
  // missing text. The caller receives its own copy and may change it freely.
  return found == texts.end() ? std::string() : found->second;
}

// Runs vsnprintf twice: once without a buffer to learn the length, then into a buffer of exactly
// that size, so no text is cut off whatever the length of its arguments. Afterwards args is used
// up; the caller may only call va_end on it, which Format and FormatResString do.
std::string FormatV(const char* format, std::va_list args) {
  std::va_list copy;
  // The measuring pass consumes the argument list it is given. It therefore works on a copy, which
  // leaves args at the first argument for the second pass; reading the same list twice would be
  // undefined.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Zero means an empty result and a negative value an encoding error; both give an empty string.
  // The test also has to come before the cast to size_t below, which would turn a negative size
  // into a huge one.
  if (size <= 0) return {};
  // The measured size leaves out the terminating zero that vsnprintf also writes, hence one more
  // byte. "Step %d" with 12 measures 7, so the buffer has 8 bytes and the string returned takes
  // the first 7.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// The format attribute on its declaration lets the compiler check the arguments against a literal
// format. Use this for patterns written in the code and FormatResString for patterns kept in the
// table.
std::string Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

// The compiler can't check these arguments, since the pattern is known only at run time: a wrong
// type or a missing argument is undefined behaviour. Pass c_str() for %s, never a std::string, and
// a long for %ld. Several texts take a plural ending as an argument of its own: id 359 with 2 and
// "s" gives "2 models opened", with 1 and "" it gives "1 model opened".
std::string FormatResString(int id, ...) {
  // Kept in a named local so that the pointer from c_str() stays valid until FormatV is done. For
  // an unknown id the pattern is empty, the arguments are ignored and the result is empty.
  const std::string pattern = LoadResString(id);
  std::va_list args;
  // va_start needs the last named parameter, and that parameter must not be a reference or a type
  // changed by default promotion. This is why the function takes the id as a plain int and not the
  // pattern as a const std::string&.
  va_start(args, id);
  std::string text = FormatV(pattern.c_str(), args);
  va_end(args);
  return text;
}

std::string FormatNumber(double value, int digits) {
  // Room for the 14 characters that the width argument below allows, plus the terminating zero.
  // Raising the width means enlarging this buffer as well. The result becomes a std::string before
  // the buffer goes out of scope.
  char buffer[16];
  return FormatSignificant(buffer, value, -14, digits);
}

// Maps each code to its text in the table. kNotComputed has no branch on purpose of the result: it
// falls through to the empty string, as any ordinary number does, so an empty return alone doesn't
// tell whether the value was a code. Ask IsNoValueCode for that.
std::string FormatNoValueText(double value) {
  if (value == kCannotCalculate) return LoadResString(304);
  if (value == kUnknownLabel) return LoadResString(305);
  if (value == kCannotMakeContour) return LoadResString(306);
  if (value == kEmptyContour) return LoadResString(307);
  if (value == kBlockNotAdded) return LoadResString(568);
  if (value == kEdgeNotAdded) return LoadResString(569);
  return {};
}

// The code test has to come first, otherwise a cell would show a code such as -654321 as if it
// were a result. With it, -654321 becomes "Cannot calculate", -123456 leaves the cell blank, and
// other values are written with the given number of significant digits. A code that IsNoValueCode
// knows but FormatNoValueText doesn't would also give a blank cell.
std::string FormatCellNumber(double value, int digits) {
  return IsNoValueCode(value) ? FormatNoValueText(value) : FormatNumber(value, digits);
}

namespace {
// Reads up to the terminating zero, so p must point into a zero-terminated string. Nothing left to
// read counts as blank, which is how a number that reaches the end of its text is accepted. Line
// breaks don't count as blanks.
bool OnlyBlanks(const char* p) {
  for (; *p; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}
}  // namespace

namespace {

/// The C locale's reading of a number at the start of text (an optional sign, digits, a point,
/// an exponent), whatever the process's locale; the end of what was read, or nullptr.
const char* ReadCNumber(const char* text, const char* end, double& value) {
  // Works on the range from text to end and never reads at end itself, so a lone "+" comes to
  // from_chars as an empty range and is refused.
  const char* at = text;
  const bool plus = at < end && *at == '+';
  if (plus) ++at;
  // from_chars takes the minus itself but no plus; a second sign is no number.
  if (plus && at < end && *at == '-') return nullptr;
  // from_chars ignores the process's locale, so a point is the decimal separator on every system
  // and reading stops at a comma. That stop is what ParseDouble relies on to recognise a decimal
  // comma.
  const std::from_chars_result r = std::from_chars(at, end, value);
  // In this case from_chars leaves value unchanged but still sets r.ptr behind the whole number,
  // so the text can be examined to choose the result and the caller can go on from the right
  // place.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: read as strtod does, infinite or zero with the sign.
    const bool negative = *at == '-';
    std::string digits(at, r.ptr);
    // The search for a minus starts at the exponent letter, so the sign of the number itself isn't
    // mistaken for that of the exponent. "1e-400" has a minus after the e and gives 0; "-1e400"
    // has its only minus before the e and gives negative infinity.
    const auto e = digits.find_first_of("eE");
    const bool tiny = e != std::string::npos && digits.find('-', e) != std::string::npos;
    value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    return r.ptr;
  }
  // What remains is text that doesn't start with a number, such as "abc" or ",5". value is then
  // left as the caller set it.
  if (r.ec != std::errc()) return nullptr;
  return r.ptr;
}

}  // namespace

// Writes out for an empty text and for a number, but leaves it untouched for notANumber, so a
// caller can keep its previous value there. A number too large for a double still counts as a
// number: "1e400" sets out to infinity, and a caller that needs a finite value has to test for
// that itself. There are no thousands separators: "1,234" is read as 1.234.
ParseResult ParseDouble(double& out, const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks and line breaks ends here too. Returning early also guards the
  // trimming below, which needs at least one other character. The result differs from that of a
  // typed "0", though out is 0 in both cases.
  if (first == std::string::npos) {
    out = 0;
    return ParseResult::empty;
  }
  // A copy of its own, because the comma may be overwritten below and the caller's text is const.
  // Line breaks at either end are removed here, since OnlyBlanks wouldn't accept them.
  std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  const char* begin = trimmed.c_str();
  const char* const stop = begin + trimmed.size();
  double value = 0;
  const char* end = ReadCNumber(begin, stop, value);
  // The point form is tried first and must use up the text apart from blanks. For "12 mm" reading
  // stops after 12, the rest isn't blank and the character there isn't a comma, so the result is
  // notANumber.
  if (end && OnlyBlanks(end)) {
    out = value;
    return ParseResult::number;
  }
  // Only a comma right where the first reading stopped is treated as a decimal comma. In "3,5" the
  // first pass reads 3 and stops at the comma; the second reads "3.5" to its end. In "1.5,2" the
  // replacement makes "1.5.2", the second pass stops at the second point, and the text is refused.
  // end may equal stop here, where it points at the terminating zero.
  if (end && *end == ',') {
    // Replaces one character in place, so the string isn't reallocated and begin and stop stay
    // valid for the second reading.
    trimmed[static_cast<std::size_t>(end - begin)] = '.';
    end = ReadCNumber(begin, stop, value);
    if (end && OnlyBlanks(end)) {
      out = value;
      return ParseResult::number;
    }
  }
  return ParseResult::notANumber;
}

// Takes the text by value, so the caller's string keeps its case. Only the first byte is changed;
// the rest is returned as it came.
std::string Capitalised(std::string text) {
  // The cast to unsigned char is needed because toupper is defined only for values of that type
  // and EOF, while a byte above 127, as in UTF-8 text, may be negative as a plain char. The test
  // for empty text avoids changing the terminator at index 0.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace tvl
