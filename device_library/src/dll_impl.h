// Base of every concrete class that crosses the library boundary.
#ifndef KALV_DLL_IMPL_H
#define KALV_DLL_IMPL_H

#include "libkalv.h"

namespace ZKEL {

// Destroy() and deleting through the interface take the same road: the virtual deleting
// destructor, whose code (and so whose deallocation) lives inside the library.
template <class T>
class DLLImpl : public T {
public:
    void Destroy() override { delete this; }
    ~DLLImpl() override = default;
};

}  // namespace ZKEL

#endif
