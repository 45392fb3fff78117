// The row-set list data sources of the host interface, with the record interface of the library underneath.
// The classes belong to the host; the library implements only their exported member functions.
#pragma once

#include "schema/record.h"

#include "include/ravok_rowset.h"
