// The automation server of mirel32: the class factories of its automation classes, made when the program starts
// (before the main form exists), with the classes that clients may create announced under their ProgIDs.
#pragma once

class TAutoObjectFactory;

// Makes the factory of every automation class, in the order of the program's modules, announces those that clients
// may create (single and multi instance) and sets the help file of the error information. Calling it again
// announces them again.
void CreateClassFactories();
