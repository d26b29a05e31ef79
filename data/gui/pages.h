#pragma once
// The edit operations of each kind, as the editors of label_sheet.cpp call them: each builds
// its record, sheet and pages, runs the sheet and answers 0, 1 or -1.
struct LabelData;
struct ProblemDescriptor;

namespace kv::datagui {

int EditBlockES(LabelData& label, const ProblemDescriptor& problem);
int EditEdgeES(LabelData& label, const ProblemDescriptor& problem, int templateId);
int EditVertexES(LabelData& label, const ProblemDescriptor& problem, int templateId);

int EditBlockMS(LabelData& label, const ProblemDescriptor& problem);
int EditEdgeMS(LabelData& label, const ProblemDescriptor& problem);
int EditVertexMS(LabelData& label, const ProblemDescriptor& problem);

}  // namespace kv::datagui

namespace kv::datagui {
/// The sheets of the kinds built in other_pages.cpp (heat transfer, stress, DC conduction,
/// AC magnetics, AC conduction, transient electric): type 0 block, 1 edge, 2 vertex.
int EditOtherKind(int kind, LabelData& label, const ProblemDescriptor& problem, int type);
}  // namespace kv::datagui
