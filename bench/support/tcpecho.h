#pragma once

// A bare TCP echo on loopback, the yardstick the server modes' round trips are
// measured against: the server lives on whichever thread creates it, the
// round trips run on the benchmark's thread with plain blocking sockets.
#include <QByteArray>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

inline QTcpServer* MakeTcpEchoServer()
{
    auto* echo = new QTcpServer;
    echo->setProxy(QNetworkProxy::NoProxy);
    echo->listen(QHostAddress::LocalHost, 0);
    QObject::connect(echo, &QTcpServer::newConnection, echo, [echo] {
        while (QTcpSocket* socket = echo->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
        }
    });
    return echo;
}

// One iteration: _requestBytes out, the same back.
inline void RunTcpEchoRoundTrips(benchmark::State& _state, quint16 _port, int _requestBytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        _state.SkipWithError("no echo");
        close(fd);
        return;
    }
    const QByteArray request(_requestBytes, 'x');
    char reply[256];
    for (auto _ : _state) {
        send(fd, request.constData(), size_t(request.size()), 0);
        qsizetype got = 0;
        while (got < request.size()) {
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            if (n <= 0)
                break;
            got += n;
        }
    }
    close(fd);
}
