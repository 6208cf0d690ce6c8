#pragma once

#include "presentation/view_models/account/account_merge_view_model.h"

#include <QString>

namespace qm {

class AppContainer;
class AuthViewModel;
class ProfileViewModel;
struct AccountSignIn;

// The account screens' view models over the running application's container. Each returns a new object
// without parent (the page owns it), or null when the application has no account side (no hosted backend).
namespace AccountViewModels {

AccountSignIn signIn(AppContainer& container);
AuthViewModel* makeAuth(AppContainer& container);
// `title` empty: the profile's own title.
ProfileViewModel* makeProfile(AppContainer& container, const QString& title);
AccountMergeViewModel* makeMerge(AppContainer& container, AccountMergeViewModel::Page page, const QString& provider);

// The product's public web site from the environment ("APP_WEBSITE_URL"); empty when not set.
QString websiteUrl();

} // namespace AccountViewModels

} // namespace qm
