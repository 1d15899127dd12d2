#include "viewmodel/ViewModeRegister.h"

ViewModeRegister& ViewModeRegister::shared()
{
    static ViewModeRegister instance;
    return instance;
}

ViewModeRegister::ViewModeRegister()
    : m_projectViewModel(&m_editViewModel)
{
}
