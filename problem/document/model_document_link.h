#pragma once
// The problem's view of the model library's documents: one link per open model document,
// made on demand and gone with the document.

#include "problem/document/linked_interfaces.h"

namespace kv::doc {
class Document;
}

/// The model-document interface of an open document: the document itself when it implements
/// it, a link to a model document of the model library, or null for any other document.
ProblemModelDocument* ProblemModelOf(kv::doc::Document* document);
