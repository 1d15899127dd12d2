#include "viewmodel/ViewModeRegister.h"

ViewModeRegister& ViewModeRegister::shared()
{
    static ViewModeRegister instance;
    return instance;
}

ViewModeRegister::ViewModeRegister()
    : m_projectViewModel(&m_editViewModel)
    , m_editViewModel(EditViewModel::Dependencies {
          .projectViewModel = &m_projectViewModel, .playViewModel = &m_playViewModel })
{
}
