#pragma once

#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

// The process-wide registry of view models: made once, on first use, and kept until the process
// ends. Every screen takes its view models from here, so they all share the same ones.
class ViewModeRegister {
public:
    static ViewModeRegister& shared();

    ProjectViewModel& projectViewModel() { return m_projectViewModel; }
    EditViewModel& editViewModel() { return m_editViewModel; }

private:
    ViewModeRegister();

    // In the order they are made; the project view model only keeps a reference to the editing
    // session, which comes after it.
    ProjectViewModel m_projectViewModel;
    EditViewModel m_editViewModel;
};
