// The engine's one instantiation of the collision tree.
#include "Files/Collision/RTree.h"

template class RTree<CInstance*, int, float, 6, 2>;
