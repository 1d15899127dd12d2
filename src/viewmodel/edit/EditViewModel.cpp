#include "viewmodel/edit/EditViewModel.h"

EditViewModel::EditViewModel(QObject* parent)
    : QObject(parent)
{
}

void EditViewModel::reset() { }
