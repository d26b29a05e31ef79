/*
 * Fills a new study document by hand with fixed numbers and times, without opening or solving a
 * problem. The common part comes first: paths under the given folder, a contour, two values and,
 * unless the study is serial, three variations. Three problem rows follow, and last the fields of
 * the concrete document class. The order matters, because a row makes one change for each
 * variation already in the document.
 */
#include "variation/study/sample_studies.h"

namespace tvl {

namespace {

CLAction PermittivityStep(double value, int operation) {
  CLAction a;
  a.kind = kPropertyChange;
  a.propertyId = MakePropertyId(5, 1);
  a.operation = operation;
  a.value = value;
  a.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  a.GetDescription();
  return a;
}

// The bounds differ in size as well as sign (-5 and +10 percent), so a swap of the two would show.
CLVariation PermittivityVariation() {
  CLVariation v;
  v.kind = kPropertyChange;
  v.propertyId = MakePropertyId(5, 1);
  v.maximum = 10;
  v.minimum = -5;
  v.percent = true;
  v.labels = {CLLabel("Polyethylene", 3, kDataLabel)};
  return v;
}

CLVariation Move(bool anyDirection) {
  CLVariation v;
  v.kind = kGeometric;
  v.geometricKind = kMove;
  v.anyDirection = anyDirection;
  v.first = 1e-4;
  v.second = 2e-4;
  v.labels = {CLLabel("Inner conductor", 2, kDataLabel), CLLabel("Outer shield", 2, kDataLabel)};
  return v;
}

}  // namespace

std::unique_ptr<CTVLDoc> MakeSampleStudy(int kind, const std::string& folder) {
  std::unique_ptr<CTVLDoc> doc = NewStudyDocument(kind);
  // NewStudyDocument gives null for an unknown kind, and that null is passed on to the caller.
  if (!doc) return nullptr;
  doc->basePath = folder + "problems/coaxial_capacitor.pbm";
  doc->problemKind = 0;
  doc->configuredFolder = folder + "problems/coaxial_capacitor_TVL_Files";
  doc->workingFolder = doc->configuredFolder;
  doc->settingsTime = 1700000000;
  doc->generationTime = 1700000100;
  doc->basePathAtGeneration = doc->basePath;
  doc->modelPath = folder + "problems/coaxial_capacitor.mod";
  doc->dataPath = folder + "problems/coaxial_capacitor.des";
  doc->libraryPath = "/elsewhere/library.des";
  // Both this flag and the run status differ from what OnNewDocument sets (true and kNeverRun), so
  // a field lost on the way through a file is noticed.
  doc->generatedWithoutErrors = false;
  doc->runStatus = kRunCancelled;
  doc->selectionText = "<Select contour>";
  doc->viewPage = 3;
  doc->xColumn = 2;
  doc->yColumn = 0;
  doc->reservedInts = {7, -1, 0, 65536};

  CLContour dielectrics;
  dielectrics.actions = {{kContourAdd, CLLabel("Polyethylene", 3, kDataLabel)}, {kContourSubtract, CLLabel("PTFE", 3, kDataLabel)},
                         {kContourClose, CLLabel()}};
  doc->contours = {dielectrics};

  CLValDescr energy;
  energy.quantityId = 12012;
  energy.onCompoundContour = true;
  energy.place = CLLabel(dielectrics.GetName(), 0, kStudyContour);
  energy.name = "Stored energy";
  energy.maxDeviation = 3;
  energy.maxDeviationText = "3";
  energy.deviationInPercent = true;
  energy.nominal = 1.5e-11;
  energy.average = 1.4e-11;
  energy.standardDeviation = 1e-13;
  // Only the optimisation study gets a goal; the target below is filled for the other kinds too.
  energy.goalKind = kind == kOptimisationStudy ? kCloseTo : kNoGoal;
  energy.target = 2e-11;
  doc->values.items.push_back(energy);
  CLValDescr potential;
  potential.atPoints = true;
  potential.quantityId = 1;
  potential.place = CLLabel("Inner conductor", 2, kDataLabel);
  // The last character is two bytes in UTF-8, so a length counted in characters would not match
  // the stored text.
  potential.name = "Potential \xC3\xA9";
  doc->values.items.push_back(potential);

  if (kind != kSerialStudy) doc->variations.items = {PermittivityVariation(), Move(false), Move(true)};

  // Rows 0, 1 and 2 get the first values 1.25e-11, 2.5e-11 and 3.75e-11; the middle one also
  // carries a code in place of its second value, and a message.
  for (int i = 0; i < 3; ++i) {
    CLProblem p(doc.get());
    p.step = static_cast<std::uint32_t>(i);
    p.repeat = i == 2 ? 2 : 1;
    p.row = i;
    CLResult a;
    a.value = 1.25e-11 * (i + 1);
    a.secondValue = kNoSecondValue;
    CLResult b;
    b.value = i == 1 ? kCannotMakeContour : 0.5;
    b.secondValue = 0.75;
    p.results = {a, b};
    if (kind != kSerialStudy)
      for (const CLVariation& v : doc->variations.items) {
        CLChange c(v);
        c.propertyValue = 0.1 * i;
        c.dx = 1e-5 * i;
        c.dy = -2e-5;
        c.baseValue = 2.25;
        c.parameter = 0.2 * i;
        p.changes.push_back(c);
      }
    if (i == 1) p.AddMessage("Cannot solve.\nThe mesh is empty.");
    doc->problems.push_back(p);
  }

  if (auto* serial = dynamic_cast<CSADoc*>(doc.get())) {
    int current = 0;
    serial->steps.AddAction(current, PermittivityStep(3, kSetTo), true);
    serial->steps.AddAction(current, PermittivityStep(1, kIncreaseBy), true);
    // back() needs a step in the list, so the AddAction calls have to come first.
    serial->steps.steps.back().repeatCount = 3;
    serial->stepType = 1;
    serial->propertyChangeMethod = 2;
  } else if (auto* tolerance = dynamic_cast<CTADoc*>(doc.get())) {
    tolerance->runs = 25;
    tolerance->failedRuns = 2;
    tolerance->defaultVariationKind = 0;
    tolerance->chosenValue = 1;
    tolerance->plotKind = 1;
  } else if (auto* optimisation = dynamic_cast<COPDoc*>(doc.get())) {
    optimisation->maxProblems = 40;
    optimisation->failedProblems = 1;
    optimisation->bestValue = 1.9e-11;
    optimisation->bestGoal = 1e-12;
  }
  return doc;
}

}  // namespace tvl
