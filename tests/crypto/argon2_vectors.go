// Prints the tags of Argon2id.IndependentVectorsForEmptyAndShortSalts (argon2_test.cpp), one
// per line, from golang.org/x/crypto/argon2: an implementation that takes empty salts and any
// memory size, rounding m as libgcrypt does and hashing it as given. To add a vector, add its
// inputs to both tables. `make argon2-vectors` runs it with Debian 12's golang-go 1.19 and
// golang-golang-x-crypto-dev 0.4.0, as
//
//	GO111MODULE=off GOPATH=/usr/share/gocode go run tests/crypto/argon2_vectors.go
package main

import (
	"encoding/hex"
	"fmt"

	"golang.org/x/crypto/argon2"
)

func main() {
	for _, c := range []struct {
		password, saltHex string
		time, memory      uint32
		threads           uint8
	}{
		{"pw", "", 1, 64, 1},
		{"pw", "", 2, 0, 4},
		{"", "", 1, 8, 1},
		{"pass phrase ", "", 3, 32, 4},
		{"pw", "01", 1, 0, 1},
	} {
		salt, err := hex.DecodeString(c.saltHex)
		if err != nil {
			panic(err)
		}
		tag := argon2.IDKey([]byte(c.password), salt, c.time, c.memory, c.threads, 32)
		fmt.Println(hex.EncodeToString(tag))
	}
}
