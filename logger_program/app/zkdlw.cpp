// `zkdlw`: the communications edition.
#include "port_slots.h"
#include "wx_program.h"

int main()
{
    return RunOnDisplay(CommunicationsEdition, "zkdlw");
}
