// Signatures, public keys and addresses recorded from an earlier Ed25519 and BLAKE2b
// implementation of this program. Ed25519 signing is deterministic, so whatever library
// does the work must give these bytes exactly: a wallet's proofs and address never change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex.hpp"
#include "crypto/blake2b.hpp"
#include "crypto/ed25519.hpp"

namespace {

// Copies the characters without a terminating zero, which would otherwise become part of the
// signed message.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The text a challenge asks the wallet to sign, as the pool writes it.
std::string challengeText(const std::string& address, const std::string& id,
                          const std::string& expiry) {
  // The signatures cover this text byte for byte, so any change to the wording, spacing or line
  // breaks, or a newline added at the end, makes the two challenge signatures differ from the
  // recorded ones. The address is part of the text, so each seed signs texts of its own.
  return "KELVARO | pool.example | Quenara PPLNS\nAuthorize creation of the first payout "
         "settings PIN.\nAddress: " +
         address + "\nChallenge: " + id + "\nExpires (UTC): " + expiry;
}

// 5000 bytes that are neither text nor a repeating block.
std::vector<std::uint8_t> longMessage() {
  std::vector<std::uint8_t> message(5000);
  for (std::size_t i = 0; i < message.size(); ++i) {
    // The cast keeps the low eight bits. Without the xor the bytes would repeat every 256, because
    // 256 * 131 is a multiple of 256; i >> 8 changes each block. Byte 0 is 7, while byte 256 is 7
    // ^ 1 = 6.
    message[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 8));
  }
  return message;
}

// The messages each seed signed, in the order of Recorded::signatures.
std::vector<std::vector<std::uint8_t>> messagesFor(const std::string& address) {
  // Position matters here: message i is compared with signatures[i]. The first is the empty
  // message, then come the two challenges and the long message. Adding one here without enlarging
  // the array and recording its signature for every seed would make the test read past the array's
  // end.
  return {{},
          bytes(challengeText(address,
                              "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                              "2026-12-15T10:20:30Z")),
          bytes(challengeText(address,
                              "f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f",
                              "2031-01-01T00:00:00Z")),
          longMessage()};
}

// One seed with everything expected from it. The strings are compared with the output of
// base::EncodeHex, so their digits must be in the same lowercase form.
struct Recorded {
  const char* seed;
  const char* publicKey;
  // "a/" followed by the 64 hex digits of a 32-byte hash, 66 characters in all. It is both an
  // expected result and an input, since the challenge texts contain it.
  const char* address;
  // 128 hex digits each, for 64 bytes, in the order messagesFor returns the messages.
  const char* signatures[4];
};

// The seeds include the extremes, all bits clear and all bits set, as well as a counting pattern.
const Recorded kRecorded[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "3b6a27bcceb6a42d62a3a8d02a6f0d73653215771de243a63ac048a18b59da29",
     "a/7a1378aafadef8ce743b72e8b248295c8f61c102c94040161146ea4d51a182b6",
     {"8f895b3cafe2c9506039d0e2a66382568004674fe8d237785092e40d6aaf483e4fc60168705f31f101596138ce21aa357c0d32a064f423dc3ee4aa3abf53f803",
      "739e532c0668702e0d2690f423a270904ee3d470df93009c5f7e42a98488abb996ebe553a7bb0a9426553c1e6b4e50d33324e9b6704d0ec3c9f640c730e3900a",
      "610472eedda01bde7de41488f162c4e94b85f5faf696ecc2b821da0702e94e7d1ccb4f0a505abd8d060720318c0fb27ff7400dd5ab42fbf3f88ea8f287a44500",
      "77ab97ebb00ff320a4ecf3d663e55930b9a0354db91979a695ebec72188f4bb2ca77883f69a7c1579c14d0fc58fc53f48f1873d3e7149dc286bd0edc08899603"}},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "76a1592044a6e4f511265bca73a604d90b0529d1df602be30a19a9257660d1f5",
     "a/20a33b9a86e89aa22b4c6f7e4c53e8a37444c92a6f18a28bdbd7a37ba85e0646",
     {"ee00ac6e44a6a43bc3a701c137b467473e32a4bed47d3293fe6186fe9868c7d254024f65ffa552487bdbd34aaccd1e82c1a20a191d183dbb64c3523cccd89c0f",
      "84398bdec97319452ee2e3862c7335167d65c1027c4eba9b020e983df6d7b2dc6825abb930f0af94b4b455aba84215945a6536b1c7833b1d66c9ede6655a9501",
      "8b0c4729c7ec722bf935ce73cfaaa71ad1909d6495f490f2a75fb26b8cda580c66ee016836896ffbcbd9b14a8fba7998e2cc4a9c42d53e299bc5a2731b9d4906",
      "c0d7bd326f8a07b48f3861faa95209a9494532462506a19c24513c3cd84aedf150ada470eb1f414b15a94a97cbc53287d41b63531ce056c701682802bd4bdf08"}},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "03a107bff3ce10be1d70dd18e74bc09967e4d6309ba50d5f1ddc8664125531b8",
     "a/160179a1565ea7cff27ead23f54cc7f50893bf58155cd7285156e57afa31c3ac",
     {"9ca53579530654d5c3df77089ef45eda613e2fedf670e96bedac4639504e5845ef4b95d5793077233dd16817b2532e9c5525872a73a4ad74b759369a9e05c102",
      "489011c49f3fca906ea885615012af57800d6dc09b4e04c8d1229a3ef5d81d2bc8620592983a110579e769571efd479cd2b0e58a9a513fef7b040d07ee7f2c0b",
      "2e4c795225f2a74c9e9af2230c495ea4d3d3393d0d5ac4af631dad114b746b4ed9ff5715723688e83466f840a799e1d407042da58963cef7b3c3b9cda2c5100f",
      "3406c24a3f4b7bf4a82e2a51d428dfaa73f851e1168685aa923a5ed7a662623dab831f3d0d66e3760777dc00dc15370808ea4d4b1b2a2f464d11fd45449cfb0d"}},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
     "a/90c0146128e3742ac6f63f3dd35d8751c8c0784289653b51808943a7d7b1d9f3",
     {"743f033da09c8e696ca2dc83b43b7011fbb4fe6bbc077845c5c6366dad09a8c7bf7d78ede3a971ccde8e46956e095ec244b60eb2a58f14c2ac46eac68fecef05",
      "dd29c702852b562b134f76fc849918788c1f8291c2cfbbbdcfcf355162a90eb7eaddc822fced2d27088aebb68ec87dfca977981d03e35ce0f4a1f5fb2b604f09",
      "b9f9c1da9f1fa1d1b1e03ca6994b9683fd58f210b44a169183236653ed5ba5ba7e49fcce1b1588e848f1fdc7424b56b7254c3dc62d3a4a08089f06f3c0bcfd0c",
      "91e486258faa5a3f50645acf39b0260858b4ee3b8c3899f4b59a39eabdfb8ac16a9d4550c68e8e5f54739416f2c6b174a114c6b864e41db8174ee6308b80fb0f"}}
};

// Works forward from the seed alone: the public key is derived from it, the address from the
// public key, and the signing key from both. A wrong public key therefore also shows up as a wrong
// address and wrong signatures, so the first failure reported for a seed is the one to look at.
TEST(RecordedSignatures, SameKeysAddressesAndSignatures) {
  for (const auto& r : kRecorded) {
    SCOPED_TRACE(r.seed);
    const auto seed = base::DecodeHex(r.seed).value();
    const auto publicKey = crypto::Ed25519PublicKeyFromSeed(std::span(seed).first<32>());
    // Stops the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(base::EncodeHex(*publicKey), r.publicKey);

    // The hash input is 33 bytes, the prefix and then the 32 raw key bytes, not their hex digits.
    // Leaving out the prefix or putting it last would give a different address.
    std::vector<std::uint8_t> addressInput{0x00};  // the key-type prefix of an Ed25519 address
    addressInput.insert(addressInput.end(), publicKey->begin(), publicKey->end());
    EXPECT_EQ("a/" + base::EncodeHex(crypto::Blake2b256(addressInput)), r.address);

    // Seed and public key together make the 64 bytes that first<64>() requires. The copy leaves
    // seed itself at 32 bytes.
    auto key = seed;
    key.insert(key.end(), publicKey->begin(), publicKey->end());
    // Built from the recorded address rather than the computed one, so a fault in the hash alone
    // fails the address check without also changing the signed texts.
    const auto messages = messagesFor(r.address);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // Adds the message index to the seed in a failure report, which tells the four signatures
      // apart.
      SCOPED_TRACE(i);
      const auto signature = crypto::Ed25519Sign(std::span(key).first<64>(), messages[i]);
      ASSERT_TRUE(signature);
      EXPECT_EQ(base::EncodeHex(*signature), r.signatures[i]);
      // Checks the verifier as well, against the derived key and the signature just made,
      // including the empty and the 5000-byte message.
      EXPECT_TRUE(crypto::Ed25519Verify(*publicKey, messages[i], *signature));
    }
  }
}

}  // namespace
