// `zkdlw-service`: the service edition.
#include "port_slots.h"
#include "wx_program.h"

int main()
{
    return RunOnDisplay(ServiceEdition, "zkdlw-service");
}
