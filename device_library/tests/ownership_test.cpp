#include <gtest/gtest.h>

#include "dll_impl.h"
#include "libkalv.h"
#include "usb_queue.h"

namespace {

// Counts its destructions, so a test can tell that ending an object ran the whole chain.
struct Tracked {
    static inline int destroyed = 0;
    ~Tracked() { ++destroyed; }
};

class TrackedQueue : public ZKEL::USBQueueImp {
    Tracked tracked_;
};

TEST(Ownership, DestroyAndDeleteThroughAnInterfaceBothEndTheWholeObject)
{
    Tracked::destroyed = 0;
    ZKEL::USBQueue* byDestroy = new TrackedQueue;
    byDestroy->QueueReadPages(15);  // buffers to free
    byDestroy->Destroy();
    EXPECT_EQ(Tracked::destroyed, 1);

    ZKEL::USBQueue* byDelete = new TrackedQueue;
    byDelete->QueueReadPages(15);
    delete byDelete;
    EXPECT_EQ(Tracked::destroyed, 2);

    ZKEL::DLLInterface* byRoot = new TrackedQueue;
    delete byRoot;
    EXPECT_EQ(Tracked::destroyed, 3);
}

}  // namespace
