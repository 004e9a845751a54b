/*
 * Supplies the default consumer: the search's own rules, where only the opening of inner archives
 * varies by level.
 */
#include "extractiontest.h"

#include "memberpolicy.h"

std::unique_ptr<TLevelConsumer> TExtractionTest::LevelConsumer(const TSearchSettings& settings, const std::string&,
                                                               bool opensInner, const std::string& base) const {
    return std::make_unique<TMemberPolicy>(settings, TMemberPolicy::TOptions{.OpensInner = opensInner}, base);
}
