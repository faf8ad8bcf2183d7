#pragma once
// A TLS server on 127.0.0.1 whose certificate (for 127.0.0.1, self-signed, made anew for
// each server) no trust store knows. Every request that gets through the handshake is
// answered with status 200 and the body "secret".
#include "LoopbackServer.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

namespace TestSupport {

class TlsLoopbackServer {
public:
    TlsLoopbackServer() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate) throw std::runtime_error("key");
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_version(certificate, 2);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // The name matches; only the trust is missing.
        X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(certificate, names, -1);
        X509_EXTENSION_free(names);
        X509_sign(certificate, key, EVP_sha256());
        context_ = SSL_CTX_new(TLS_server_method());
        const bool ready = context_ && SSL_CTX_use_certificate(context_, certificate) == 1 &&
                           SSL_CTX_use_PrivateKey(context_, key) == 1;
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!ready) throw std::runtime_error("TLS context");
        listener_.emplace([this](int connection) { answer(connection); });
    }

    ~TlsLoopbackServer() {
        listener_.reset();
        SSL_CTX_free(context_);
    }

    TlsLoopbackServer(const TlsLoopbackServer&) = delete;
    TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(listener_->port()) + "/"; }
    // Connections accepted (each offered the certificate), and requests read after a handshake.
    int connections() const { return connections_; }
    int requests() const { return requests_; }

private:
    void answer(int connection) {
        // A client that hangs up makes a write fail here, not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        ++connections_;
        timeval wait{2, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        SSL* tls = SSL_new(context_);
        SSL_set_fd(tls, connection);
        char buffer[4096];
        if (SSL_accept(tls) == 1 && SSL_read(tls, buffer, sizeof buffer) > 0) {
            ++requests_;
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
            SSL_write(tls, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(tls);
        }
        SSL_free(tls);
    }

    SSL_CTX* context_ = nullptr;
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::optional<LoopbackListener> listener_;
};

}  // namespace TestSupport
