/*
 * Builds the launch configuration from the arguments and shared container location, then runs one
 * web instance until it quits.
 */
#include "WebAppDelegate.hpp"
#include "platform/SharedContainer.hpp"

int main(int argc, char** argv)
{
    using namespace oskel;
    auto launch = web::loadConfig(std::vector<std::string>(argv, argv + argc), sharedContainerURL());
    // Without a usable configuration, the refusal's result becomes the exit status.
    if (!launch)
        return web::WebAppDelegate::runStartupRefusal();
    web::WebAppDelegate delegate(std::move(*launch));
    return delegate.run();
}
