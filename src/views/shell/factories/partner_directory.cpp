#include "views/shell/screen_factories.h"

#include "views/messenger/partner_directory_view.h"

QWidget* ScreenFactories::partnerDirectory(AppServices* services) { return new PartnerDirectoryView(services); }
