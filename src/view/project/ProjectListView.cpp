#include "view/project/ProjectListView.h"

#include "draw/PlainLabel.h"
#include "draw/Theme.h"
#include "view/common/PresentedFlag.h"
#include "view/common/ProgressView.h"
#include "view/common/SheetPresenter.h"
#include "view/common/TopNavBar.h"
#include "view/project/CombinedProjectList.h"
#include "view/user/ProfileView.h"
#include "viewmodel/project/ProjectListViewModel.h"

#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

ProjectListView::ProjectListView(ProjectListViewModel& viewModel, ProjectViewModel& projectViewModel,
    ProfileViewModel& profileViewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_isProfileViewPresented(new PresentedFlag(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The list has no home to go to: no home button, and an action that would do nothing.
    m_topNavBar = new TopNavBar(
        *m_isProfileViewPresented, [] {}, false);
    column->addWidget(m_topNavBar);

    ProjectListViewModel* model = &m_viewModel;
    ProjectRow::CreateAction create = [model]() -> QCoro::Task<> { return model->createProject(); };
    m_grid = new CombinedProjectList(m_viewModel.projects(), std::move(create), projectViewModel);
    auto* padded = new QWidget;
    padded->setMinimumWidth(1080);
    auto* padding = new QVBoxLayout(padded);
    padding->setContentsMargins(16, 16, 16, 16);
    padding->addWidget(m_grid);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(padded);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    padded->setAutoFillBackground(false);
    column->addWidget(m_scrollArea, 1);

    // Over the scroll area's middle; clicks pass through to the tiles.
    m_spinner = new ProgressView(m_scrollArea);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->resize(m_spinner->sizeHint());
    // In the empty band above the tiles, over the grid.
    m_failureLine = new PlainLabel(QString(), Theme::font(14), Theme::red(), m_scrollArea);
    m_failureLine->setAlignment(Qt::AlignCenter);
    m_failureLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrollArea->installEventFilter(this);

    connect(&m_viewModel, &ProjectListViewModel::projectsChanged, this,
        [this] { m_grid->setProjects(m_viewModel.projects()); });
    connect(&m_viewModel, &ProjectListViewModel::isLoadingChanged, this,
        [this] { m_spinner->setVisible(m_viewModel.isLoading()); });
    m_spinner->setVisible(m_viewModel.isLoading());
    connect(&m_viewModel, &ProjectListViewModel::failureTextChanged, this, &ProjectListView::showFailure);
    showFailure();

    ProfileViewModel* profile = &profileViewModel;
    m_profileSheet = new SheetPresenter(*m_isProfileViewPresented, this,
        [this, profile]() -> QWidget* { return new ProfileView(*m_isProfileViewPresented, *profile); });
}

ProjectListView::~ProjectListView() = default;

void ProjectListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeOverlays();
    // Every appearance loads the list again; the view model keeps what it showed meanwhile.
    if (!event->spontaneous())
        m_viewModel.getProjectList(m_showing.stamp());
}

void ProjectListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The load belongs to the showing that started it (and goes with the screen, whose epoch goes
    // with it).
    if (!event->spontaneous())
        m_showing.advance();
}

bool ProjectListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void ProjectListView::showFailure()
{
    m_failureLine->setText(m_viewModel.failureText());
    m_failureLine->setVisible(!m_viewModel.failureText().isEmpty());
    placeOverlays();
}

void ProjectListView::placeOverlays()
{
    const QSize size = m_spinner->size();
    m_spinner->move((m_scrollArea->width() - size.width()) / 2, (m_scrollArea->height() - size.height()) / 2);
    m_spinner->raise();
    // Centred in the band between the top of the scroll area and the first row of tiles.
    constexpr int BAND = 16 + 80;
    const QSize line(m_scrollArea->width(), m_failureLine->sizeHint().height());
    m_failureLine->setGeometry(0, (BAND - line.height()) / 2, line.width(), line.height());
    m_failureLine->raise();
}
