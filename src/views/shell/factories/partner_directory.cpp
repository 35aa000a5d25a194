/*
 * Makes the partner directory in its tab form, the one for the home tabs.
 */
#include "views/messenger/partner_directory_view.h"
#include "views/shell/screen_factories.h"

QWidget* ScreenFactories::partnerDirectory(AppServices* services, QWidget* parent) {
    return new PartnerDirectoryView(services, PartnerDirectoryView::Form::tab, parent);
}
