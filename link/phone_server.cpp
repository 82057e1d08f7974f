#include "link/phone_server.h"

#include "link/phone_id.h"
#include "platform/trace.h"

PhoneServer::PhoneServer(PhoneServerOwner& owner) : m_owner(owner), m_status(owner) {}

PhoneServer::~PhoneServer() = default;

void PhoneServer::CreateLinks() {
  DestroyLinks();
  const LinkSettings settings = m_owner.CurrentLinkSettings();
  std::int32_t n = 0;
  for (int slot = 0; slot < kMaxLinks; ++slot) {
    if (settings.AccessIMEI[slot] == 0) continue;
    auto link = std::make_shared<PhoneLink>(&m_owner, m_status, settings.PhoneIMEI[slot], m_passwordThrottle,
                                            m_linkTimings);
    link->index = n;
    m_links[n] = std::move(link);
    ++n;
  }
  m_linkCount = n;
}

void PhoneServer::DestroyLinks() {
  for (auto& link : m_links) {
    if (!link) continue;
    link->Stop();
    link.reset();
  }
  m_linkCount = 0;
}

void PhoneServer::StartServer() {
  if (!m_serverStopped) return;
  m_serverStopped = false;
  CreateLinks();
  const bool relay = m_owner.CurrentLinkSettings().UseRouter != 0;
  m_status.Started(relay, m_linkCount);
  if (relay) {
    for (std::int32_t i = 0; i < m_linkCount; ++i) m_links[i]->StartLinkThreads();
  } else {
    StartListeners();
  }
}

void PhoneServer::StopServer() {
  if (m_serverStopped) return;
  m_serverStopped = true;
  for (std::int32_t i = 0; i < m_linkCount; ++i) m_links[i]->Stop();
  StopListeners();
  m_status.Stopped();
}

std::shared_ptr<PhoneLink> PhoneServer::FindLink(const std::string& phoneId) const {
  for (std::int32_t i = 0; i < m_linkCount; ++i) {
    if (SamePhoneId(m_links[i]->phoneId, phoneId)) return m_links[i];
  }
  return nullptr;
}
