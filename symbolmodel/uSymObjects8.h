// The symbol library model: every class of the model and its files.
#pragma once

#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8Base.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Library.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"
