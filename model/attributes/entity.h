#pragma once
// The attributable part of model records (kind and persistent number).
#include "model/records/model_records.h"
